namespace { [[maybe_unused]] int placeholder_settings; }
