#include "core/wire/protocol_error.h"

#include <fmt/core.h>

#include "base/overloaded.h"

namespace zavo {

std::string describe(const HelperProtocolError& error) {
  using Family = HelperProtocolError;
  return std::visit(
      Overloaded{
          [](Family::UnsupportedVersion e) {
            return fmt::format("unsupportedVersion(received: {}, expected: {})", e.received,
                               e.expected);
          },
          [](Family::InvalidPublicKeyLength e) {
            return fmt::format("invalidPublicKeyLength(expected: {}, actual: {})", e.expected,
                               e.actual);
          },
          [](Family::InvalidNonceLength e) {
            return fmt::format("invalidNonceLength(minimum: {}, actual: {})", e.minimum, e.actual);
          },
          [](Family::TextTooLong e) {
            return fmt::format("textTooLong(actualByteCount: {}, maximumByteCount: {})",
                               e.actualByteCount, e.maximumByteCount);
          },
          [](Family::EmptyPayload e) {
            return fmt::format("emptyPayload(messageType: {})", rawValue(e.messageType));
          },
          [](Family::CounterNotIncreasing e) {
            return fmt::format("counterNotIncreasing(previous: {}, received: {})", e.previous,
                               e.received);
          },
          [](Family::Plain e) { return describe(e); },
      },
      error.value);
}

void throwError(HelperProtocolError::Case value) { throw Error(HelperProtocolError{value}); }

}  // namespace zavo
