// The user's small settings: texts, flags and byte strings under names. Main thread.
//
// A setting that cannot be read counts as absent; a change that cannot be stored throws
// `UserDefaultsError` and leaves the stored settings as they were.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "base/bytes.h"

namespace zavo {

struct UserDefaultsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class UserDefaults {
 public:
  using Value = std::variant<std::string, bool, Bytes>;

  virtual ~UserDefaults() = default;

  virtual std::optional<Value> value(std::string_view key) const = 0;
  virtual void set(std::string_view key, Value value) = 0;
  // A missing setting is no error.
  virtual void remove(std::string_view key) = 0;

  // Absent also when the setting holds another kind of value.
  std::optional<std::string> text(std::string_view key) const { return as<std::string>(key); }
  std::optional<bool> flag(std::string_view key) const { return as<bool>(key); }
  std::optional<Bytes> data(std::string_view key) const { return as<Bytes>(key); }

 private:
  template <class Kind>
  std::optional<Kind> as(std::string_view key) const {
    auto found = value(key);
    if (!found || !std::holds_alternative<Kind>(*found)) return std::nullopt;
    return std::get<Kind>(std::move(*found));
  }
};

}  // namespace zavo
