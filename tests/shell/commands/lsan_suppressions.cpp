// The prompts load fonts through fontconfig, which keeps a cache for the whole
// process on purpose; the leak checker of sanitizer builds is told so.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
