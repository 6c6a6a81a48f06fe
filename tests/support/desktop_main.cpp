// The `main` of tests that use ports, links, a display or a keyring. They never get those of
// whoever runs them, even when the program is started by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Adds to what the caller set, so that the sanitizers of this program and of every program it
// starts know the system libraries' faults that are not ours.
void addSanitizerOptions(const char* variable, const std::string& options) {
  const char* given = std::getenv(variable);
  setenv(variable, ((given ? std::string(given) + " " : std::string()) + options).c_str(), 1);
}

int main(int argc, char** argv) {
  static char desktop[] = SOURCE_DIR "/scripts/desktop";
  std::vector<char*> command(argv, argv + argc + 1);
  command.insert(command.begin(), desktop);

  testing::InitGoogleTest(&argc, argv);
  if (std::getenv("ZAVO_PRIVATE_DESKTOP") || GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  // Something that the windows load forks a child that starts a thread before it execs; the thread
  // sanitizer would end that child, and the test with it. It would also hold every program up for a
  // second at its exit, which a test of how soon a program quits would count against the program.
  addSanitizerOptions("TSAN_OPTIONS", "die_after_fork=0 atexit_sleep_ms=0 suppressions=" SOURCE_DIR
                                      "/tests/support/sanitizers/thread.supp");
  addSanitizerOptions("LSAN_OPTIONS",
                      "suppressions=" SOURCE_DIR "/tests/support/sanitizers/leak.supp");
  execv(desktop, command.data());
  std::perror(desktop);
  return EXIT_FAILURE;
}
