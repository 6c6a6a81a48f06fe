#include "base/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace zavo {

Date currentDate() { return std::chrono::floor<Date::duration>(std::chrono::system_clock::now()); }

Uptime currentUptime() {
  // CLOCK_MONOTONIC stands still in a suspend, which an invitation must not outlive.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return Uptime(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

Date dateAfter(Date date, Seconds interval) {
  if (std::isnan(interval.count())) return date;
  const std::int64_t step = std::llround(std::clamp(interval.count() * 1000, -0x1p62, 0x1p62));
  std::int64_t sum = 0;
  if (__builtin_add_overflow(date.time_since_epoch().count(), step, &sum))
    return step < 0 ? Date::min() : Date::max();
  return Date(Date::duration(sum));
}

}  // namespace zavo
