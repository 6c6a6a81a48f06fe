// Times of day as the interface writes them, in the local time zone. Any thread.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"

namespace zavo {

// Hours and minutes: "14:03".
std::string shortTime(Date date);
// With seconds: "14:03:25".
std::string mediumTime(Date date);

// Whole seconds from `now` to `end`, rounded up and never below 0.
long long secondsUntil(Date end, Date now);

}  // namespace zavo
