#include "base/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavo {
namespace {

TEST(Date, RoundsHalvesAwayFromZeroAndNeverOverflows) {
  EXPECT_EQ(dateAfter(Date(), 0.0625s), Date(63ms));
  EXPECT_EQ(dateAfter(Date(), -0.0625s), Date(-63ms));
  EXPECT_EQ(dateAfter(Date::max() - 1s, 120s), Date::max());
  EXPECT_EQ(dateAfter(Date::min() + 1s, -120s), Date::min());
  EXPECT_GT(dateAfter(Date(), Seconds(INFINITY)), currentDate());
  EXPECT_EQ(dateAfter(Date(5ms), Seconds(NAN)), Date(5ms));
}

}  // namespace
}  // namespace zavo
