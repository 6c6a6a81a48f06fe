// The lookup of every text that the interface shows. A Chinese text is its own key; the "Helper"
// table words only the keys that are not themselves texts. Any thread: the table never changes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/text_table.h"

namespace zavo {

// Inserts the values for "%@" and "%lld" in order and in one pass, so a placeholder inside a value
// (a file name that a peer chose) stays as it is.
std::string helperLocalized(std::string_view key, std::initializer_list<TextValue> values = {});

}  // namespace zavo
