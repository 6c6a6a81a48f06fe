#include "base/log.h"

#include <atomic>
#include <memory>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace zavo {
namespace {

constexpr std::string_view subsystem = "com.brenquist.ZavoMacHelper";

std::atomic<Logger::Level> threshold{Logger::Level::notice};

spdlog::level::level_enum spdlogLevel(Logger::Level level) {
  switch (level) {
    case Logger::Level::debug: return spdlog::level::debug;
    case Logger::Level::info: return spdlog::level::info;
    case Logger::Level::notice: return spdlog::level::warn;
    case Logger::Level::error: return spdlog::level::err;
    case Logger::Level::fault: return spdlog::level::critical;
  }
  return spdlog::level::critical;
}

// One sink behind every category, so that lines from several threads never interleave.
spdlog::logger& sharedLogger() {
  static const auto logger = [] {
    auto made = std::make_shared<spdlog::logger>(std::string(subsystem),
                                                 std::make_shared<spdlog::sinks::stderr_sink_mt>());
    made->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");
    made->set_level(spdlog::level::trace);
    return made;
  }();
  return *logger;
}

}  // namespace

Logger::Logger(std::string_view category) : category_(category) {}

void Logger::setThreshold(Level level) { threshold = level; }

void Logger::write(Level level, std::string message) const {
  if (level < threshold.load()) return;
  sharedLogger().log(spdlogLevel(level), "{}/{}: {}", subsystem, category_, message);
}

}  // namespace zavo
