// Named loggers, one per category, writing one line each to standard error.
//
// A value that could identify a person, a device or a secret goes through `privately`, which
// writes it as "<private>". Everything else in a message is public. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zavo {

// Wraps a value that a log line must not show.
template <class Value>
struct Private {
  const Value& value;
};

template <class Value>
Private<Value> privately(const Value& value) {
  return {value};
}

class Logger {
 public:
  enum class Level { debug, info, notice, error, fault };

  explicit Logger(std::string_view category);

  template <class... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::debug, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::info, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void notice(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::notice, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::error, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void fault(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::fault, fmt::format(format, std::forward<Args>(args)...));
  }

  const std::string& category() const { return category_; }

  // Lines below `level` are dropped, in every category. Notices and above are written by default.
  static void setThreshold(Level level);

 private:
  void write(Level level, std::string message) const;

  std::string category_;
};

}  // namespace zavo

template <class Value>
struct fmt::formatter<zavo::Private<Value>> : fmt::formatter<std::string_view> {
  auto format(const zavo::Private<Value>&, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format("<private>", context);
  }
};
