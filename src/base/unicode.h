// Questions about UTF-8 text, none of which depends on the locale.
#pragma once

#include <string_view>

namespace zavo {

constexpr bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool isASCIIAlphanumeric(char c) {
  return isASCIIDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `text` consists of ASCII letters, digits and the given punctuation.
bool isAlphanumericOr(std::string_view punctuation, std::string_view text);

bool isValidUTF8(std::string_view text);

// Whether `text` is valid and has no control or format character (categories Cc and Cf).
bool isFreeOfControlCharacters(std::string_view text);

// `text` without the Unicode white space and line breaks at its ends.
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace zavo
