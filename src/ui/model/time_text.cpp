#include "ui/model/time_text.h"

#include <ctime>

namespace zavo {
namespace {

std::string localTime(Date date, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(date));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  char text[16];
  return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace

std::string shortTime(Date date) { return localTime(date, "%H:%M"); }

std::string mediumTime(Date date) { return localTime(date, "%H:%M:%S"); }

long long secondsUntil(Date end, Date now) {
  const long long milliseconds = (end - now).count();
  if (milliseconds <= 0) return 0;
  return (milliseconds + 999) / 1000;
}

}  // namespace zavo
