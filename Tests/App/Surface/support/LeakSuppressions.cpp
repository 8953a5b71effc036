// LeakSanitizer's suppressions for the surface's tests, which run Qt in the
// test process: libdbus keeps one buffer of its bus connection (the
// accessibility bridge's) for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
