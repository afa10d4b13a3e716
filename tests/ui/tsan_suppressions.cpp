// ThreadSanitizer's built-in suppressions for the test programs. GLib is not built with the
// sanitizer and its locks are futexes the sanitizer cannot see, so the memory that GLib itself
// touches under them (main-context sources, its wake-up fd) shows as racing. Only accesses made
// by GLib's own code are left out; the host's data crosses threads under std::mutex.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so.0\n";
}
