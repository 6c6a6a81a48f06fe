// The payload of a `textInjection` message: a text to type, exactly as given.
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/json.h"

namespace zavo {

class TextInjectionRequest {
 public:
  static constexpr std::int64_t maximumUTF8ByteCount = 65'536;

  // Throws `emptyText`, `textTooLong`, or `malformedWireData` for bytes that are not UTF-8.
  TextInjectionRequest(Uuid requestID, std::string text);

  const Uuid& requestID() const { return requestID_; }
  const std::string& text() const { return text_; }
  std::int64_t utf8ByteCount() const { return std::ssize(text_); }

  bool operator==(const TextInjectionRequest&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{json::Field{"requestID", &TextInjectionRequest::requestID},
                      json::Field{"text", &TextInjectionRequest::text}};
  }

 private:
  Uuid requestID_;
  std::string text_;
};

}  // namespace zavo
