// ThreadSanitizer suppressions for the GUI tests. Qt is not built with
// ThreadSanitizer, so its own locking (QMutex on futexes, the event queue, the
// thread pool that QImage drawing uses) is invisible, and the memory that Qt
// code copies and frees across threads looks raced. The same holds for GLib,
// whose allocator Qt's threads call into for their event dispatchers. Only calls that Qt's
// own code makes into the sanitizer's interceptors are ignored; every access
// made by our code, including the digest worker's hand-off, is still checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n";
}
