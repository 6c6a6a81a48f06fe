// User defaults that live only as long as the test.
#pragma once

#include <map>
#include <string>

#include "platform/user_defaults.h"

namespace zavo {

class MemoryUserDefaults final : public UserDefaults {
 public:
  std::optional<Value> value(std::string_view key) const override {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void set(std::string_view key, Value value) override {
    values_.insert_or_assign(std::string(key), std::move(value));
  }
  void remove(std::string_view key) override {
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
  }

 private:
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace zavo
