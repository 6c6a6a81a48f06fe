// A JSON document that has been read. Asking a value for what it is not throws `DecodingError`.
#pragma once

#include <charconv>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"

namespace zavo::json {

// Its text never quotes the document, so it is safe to log.
struct DecodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Value {
 public:
  static constexpr std::size_t maximumDepth = 64;

  // Refuses invalid UTF-8, lone surrogates, trailing bytes and nesting beyond `maximumDepth`.
  static Value parse(ByteView document);

  bool isNull() const { return std::holds_alternative<std::monostate>(content_); }
  bool boolean() const;
  const std::string& text() const;
  const std::vector<Value>& elements() const;

  // Converted straight from the digits, so that every integer is exact and range-checked. An
  // integer type takes neither a fraction nor an exponent.
  template <class Arithmetic>
  Arithmetic number() const {
    const std::string& digits = numberText();
    const char* end = digits.data() + digits.size();
    Arithmetic number{};
    const auto parsed = std::from_chars(digits.data(), end, number);
    if (parsed.ec != std::errc() || parsed.ptr != end) throw DecodingError("number does not fit");
    return number;
  }

  void requireObject() const;
  // The member of an object; null when the key is missing. Of repeated keys the last one counts.
  const Value& operator[](std::string_view key) const;

 private:
  class Builder;
  struct Member;
  struct Number {
    std::string text;
  };
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  template <class Alternative>
  const Alternative& expect(const char* complaint) const;
  const std::string& numberText() const;

  std::variant<std::monostate, bool, Number, std::string, Array, Object> content_;
};

struct Value::Member {
  std::string key;
  Value value;
};

}  // namespace zavo::json
