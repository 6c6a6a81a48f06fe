// scripts/desktop, started from inside another private desktop that stands for the user's own.
#include <gtest/gtest.h>

#include "support/system.h"

namespace zavo {
namespace {

const std::string desktop = "'" SOURCE_DIR "/scripts/desktop' ";

TEST(PrivateDesktop, HasOneFullHDDisplayAndSpareOutputs) {
  EXPECT_EQ(shell("xrandr | grep -c 'connected'"), "16\n");
  EXPECT_EQ(shell("xrandr | grep -o ' connected.*+0+0'"), " connected primary 1920x1080+0+0\n");
}

TEST(PrivateDesktop, SharesNothingWithItsCallerAndLeavesNothingBehind) {
  shell("echo outer > ~/mark && printf outer | secret-tool store --label x whose desktop");
  // A surviving `sleep` would keep the pipe open, and this call from returning.
  EXPECT_EQ(
      shell(desktop + "sh -c 'sleep 1000 & test -e ~/mark || secret-tool lookup whose desktop || "
                      "{ echo inner > ~/mark; exit 7; }'; echo $?"),
      "7\n");
  EXPECT_EQ(shell("cat ~/mark"), "outer\n");
}

}  // namespace
}  // namespace zavo
