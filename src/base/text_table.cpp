#include "base/text_table.h"

#include <algorithm>

namespace zavo {
namespace {

std::size_t leadingPlaceholderLength(std::string_view text) {
  for (std::string_view placeholder : {"%@", "%d", "%ld", "%lld"})
    if (text.starts_with(placeholder)) return placeholder.size();
  return 0;
}

}  // namespace

std::string lookUpText(std::span<const TextEntry> table, std::string_view key,
                       std::initializer_list<TextValue> values) {
  const auto entry = std::ranges::find(table, key, &TextEntry::key);
  std::string_view rest = entry == table.end() ? key : entry->wording;

  std::string text;
  for (auto value = values.begin(); value != values.end() && !rest.empty();) {
    if (const std::size_t length = leadingPlaceholderLength(rest)) {
      text += value++->text;
      rest.remove_prefix(length);
    } else {
      text += rest.front();
      rest.remove_prefix(1);
    }
  }
  return text += rest;
}

}  // namespace zavo
