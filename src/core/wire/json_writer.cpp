#include "core/wire/json_writer.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/unicode.h"
#include "core/wire/wire_formats.h"

namespace zavo::json {
namespace {

constexpr auto needsEscape = [](char character) {
  return static_cast<std::uint8_t>(character) < 0x20 || character == '"' || character == '\\' ||
         character == '/';
};

}  // namespace

void Writer::number(double value) {
  if (!std::isfinite(value)) throw EncodingError("a number is not finite");
  char digits[std::numeric_limits<double>::max_exponent10 + 2];
  // Left to itself, to_chars would write a round time stamp as 1.8e+12.
  const auto written = value == std::trunc(value) ? std::to_chars(digits, std::end(digits), value,
                                                                  std::chars_format::fixed)
                                                  : std::to_chars(digits, std::end(digits), value);
  token({digits, written.ptr});
}

void Writer::text(std::string_view value) {
  if (!isValidUTF8(value)) throw EncodingError("a text is not UTF-8");
  token("\"");
  for (auto special = std::ranges::find_if(value, needsEscape); special != value.end();
       special = std::ranges::find_if(value, needsEscape)) {
    put({value.begin(), special});
    putEscaped(*special);
    value = {special + 1, value.end()};
  }
  put(value);
  put("\"");
}

void Writer::base64(ByteView value) {
  const std::string encoded = HelperWireFormats::base64(value);
  // One character in 64 of random data is a solidus; the rest is room for the keys that follow.
  output_.reserve(output_.size() + encoded.size() + encoded.size() / 32 + usualByteCount / 2);

  token("\"");
  std::string_view rest = encoded;
  for (std::size_t solidus; (solidus = rest.find('/')) != std::string_view::npos;) {
    put(rest.substr(0, solidus));
    putEscaped('/');
    rest.remove_prefix(solidus + 1);
  }
  put(rest);
  put("\"");
}

void Writer::key(std::string_view name) {
  text(name);
  put(":");
}

void Writer::token(std::string_view characters) {
  const std::string_view written = asText(output_);
  if (!written.empty() && written.back() != '[' && written.back() != '{' && written.back() != ':')
    put(",");
  put(characters);
}

void Writer::putEscaped(char character) {
  constexpr std::string_view escaped = "\"\\/\b\f\n\r\t";
  constexpr std::string_view letters = "\"\\/bfnrt";
  if (const std::size_t index = escaped.find(character); index != std::string_view::npos) {
    output_.push_back('\\');
    output_.push_back(static_cast<std::uint8_t>(letters[index]));
  } else {
    put(fmt::format("\\u{:04x}", static_cast<std::uint8_t>(character)));
  }
}

}  // namespace zavo::json
