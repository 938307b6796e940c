namespace { [[maybe_unused]] int placeholder_tests_support; }
