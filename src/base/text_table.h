// The lookup behind every text that people read. A text is its own key, so a table lists only
// those that are to be worded differently.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zavo {

// What stands in for one "%@", "%d", "%ld" or "%lld".
struct TextValue {
  TextValue(const std::convertible_to<std::string_view> auto& value) : text(value) {}
  TextValue(std::integral auto value) : text(std::to_string(value)) {}

  std::string text;
};

struct TextEntry {
  std::string_view key;
  std::string_view wording;
};

// Inserts the values in order and in one pass: a placeholder inside a value, such as a file name
// that a peer chose, stays as it is.
std::string lookUpText(std::span<const TextEntry> table, std::string_view key,
                       std::initializer_list<TextValue> values);

}  // namespace zavo
