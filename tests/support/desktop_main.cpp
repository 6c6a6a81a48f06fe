// The `main` of tests that use ports, links, a display or a keyring. They never get those of
// whoever runs them, even when the program is started by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// GLib, D-Bus, Qt and the X libraries are not instrumented and have locks that the thread sanitizer
// cannot see.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libdbus-1.so\n"
         "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6DBus.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6XcbQpa.so\n"
         "called_from_lib:libfontconfig.so\n"
         "called_from_lib:libxcb.so\n"
         "called_from_lib:libX11.so\n"
         "called_from_lib:libXrender.so\n"
         "called_from_lib:libXext.so\n"
         "called_from_lib:libXi.so\n"
         "called_from_lib:libgobject-2.0.so\n"
         "called_from_lib:libgio-2.0.so\n"
         "called_from_lib:libsecret-1.so\n"
         // The count of an exception_ptr is kept by atomics inside libstdc++, which the
         // sanitizer does not see, so the last owner's release looks like a race with a reader.
         "race:std::__exception_ptr::exception_ptr::_M_release\n";
}

// Something that the windows load forks a child that starts a thread before it execs; the thread
// sanitizer would end that child, and the test with it.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }

// Leaks of the system's libraries, not ours; the leak checker still sees everything else.
// Fontconfig keeps its caches for the life of the process, which windows load, and x265 never
// frees the filter buffers and one parameter block of each encoder it closes.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libx265.so\n";
}

int main(int argc, char** argv) {
  static char desktop[] = SOURCE_DIR "/scripts/desktop";
  std::vector<char*> command(argv, argv + argc + 1);
  command.insert(command.begin(), desktop);

  testing::InitGoogleTest(&argc, argv);
  if (std::getenv("ZAVO_PRIVATE_DESKTOP") || GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  execv(desktop, command.data());
  std::perror(desktop);
  return EXIT_FAILURE;
}
