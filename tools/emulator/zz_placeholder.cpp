namespace { [[maybe_unused]] int placeholder_tools_emulator; }
