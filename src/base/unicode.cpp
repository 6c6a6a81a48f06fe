#include "base/unicode.h"

#include <utf8proc.h>

#include <algorithm>

#include "base/bytes.h"

namespace zavo {
namespace {

using Scalar = utf8proc_int32_t;
constexpr Scalar invalid = -1;

// Removes the first scalar from a text that is not empty. A byte that starts none is `invalid`.
Scalar takeScalar(std::string_view& text) {
  Scalar scalar = invalid;
  const auto length = utf8proc_iterate(asBytes(text).data(), std::ssize(text), &scalar);
  text.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
  return length > 0 ? scalar : invalid;
}

bool isValidAndAll(std::string_view text, auto test) {
  while (!text.empty())
    if (const Scalar scalar = takeScalar(text); scalar == invalid || !test(scalar)) return false;
  return true;
}

bool isWhiteSpace(Scalar scalar) {
  if (scalar == invalid) return false;
  if ((scalar >= '\t' && scalar <= '\r') || scalar == U'\u0085') return true;
  const auto category = utf8proc_category(scalar);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

}  // namespace

bool isAlphanumericOr(std::string_view punctuation, std::string_view text) {
  return std::ranges::all_of(text, [&](char c) {
    return isASCIIAlphanumeric(c) || punctuation.find(c) != std::string_view::npos;
  });
}

bool isValidUTF8(std::string_view text) {
  const bool isASCII =
      std::ranges::all_of(asBytes(text), [](std::uint8_t byte) { return byte < 0x80; });
  return isASCII || isValidAndAll(text, [](Scalar) { return true; });
}

bool isFreeOfControlCharacters(std::string_view text) {
  return isValidAndAll(text, [](Scalar scalar) {
    const auto category = utf8proc_category(scalar);
    return category != UTF8PROC_CATEGORY_CC && category != UTF8PROC_CATEGORY_CF;
  });
}

std::string_view trimWhiteSpace(std::string_view text) {
  const char* begin = nullptr;
  const char* end = nullptr;
  while (!text.empty()) {
    const char* position = text.data();
    if (isWhiteSpace(takeScalar(text))) continue;
    if (!begin) begin = position;
    end = text.data();
  }
  return {begin, end};
}

}  // namespace zavo
