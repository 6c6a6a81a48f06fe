// The two kinds of time: dates, which people and peers see, and uptime, on which deadlines run.
#pragma once

#include <chrono>

namespace zavo {

using namespace std::chrono_literals;

using Seconds = std::chrono::duration<double>;

// Whole milliseconds since 1970, as on the wire, so every date reads and writes back unchanged.
using Date = std::chrono::sys_time<std::chrono::milliseconds>;

// Time since the system started, suspended time included.
struct UptimeClock {
  using duration = Seconds;
};
using Uptime = std::chrono::time_point<UptimeClock>;

Date currentDate();
Uptime currentUptime();

// `date` + `interval`, to the nearest millisecond. Stops at the ends of the range rather than
// overflowing, and takes an interval that is not a number as none.
Date dateAfter(Date date, Seconds interval);

}  // namespace zavo
