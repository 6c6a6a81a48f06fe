// Writes compact JSON in the one spelling that is hashed, signed and compared byte for byte.
// The caller gives keys in sorted order; json.h does that for every record.
#pragma once

#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/bytes.h"

namespace zavo::json {

struct EncodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Writer {
 public:
  Writer() { output_.reserve(usualByteCount); }

  void boolean(bool value) { token(value ? "true" : "false"); }
  void integer(std::integral auto value) { token(std::to_string(value)); }
  // Throws `EncodingError` unless the value is finite.
  void number(double value);
  // Throws `EncodingError` unless the text is UTF-8.
  void text(std::string_view value);
  void base64(ByteView value);

  void beginArray() { token("["); }
  void endArray() { put("]"); }
  void beginObject() { token("{"); }
  void key(std::string_view name);
  void endObject() { put("}"); }

  Bytes finish() && { return std::move(output_); }

 private:
  static constexpr std::size_t usualByteCount = 1'024;

  // Puts a comma first where one belongs.
  void token(std::string_view characters);
  void put(std::string_view characters) { append(output_, asBytes(characters)); }
  void putEscaped(char character);

  Bytes output_;
};

}  // namespace zavo::json
