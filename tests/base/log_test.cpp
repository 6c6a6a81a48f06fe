#include "base/log.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

TEST(Log, WritesAPrivateValueAsAPlaceholder) {
  Logger::setThreshold(Logger::Level::info);
  testing::internal::CaptureStderr();
  Logger("session").info("Paired {} as {}", privately(std::string("Anna's phone")), 7);
  Logger("network").debug("not shown");
  const auto written = testing::internal::GetCapturedStderr();
  Logger::setThreshold(Logger::Level::notice);

  EXPECT_NE(written.find("com.brenquist.ZavoMacHelper/session: Paired <private> as 7"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("Anna"), std::string::npos);
  EXPECT_EQ(written.find("not shown"), std::string::npos);
}

}  // namespace
}  // namespace zavo
