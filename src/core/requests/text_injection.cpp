#include "core/requests/text_injection.h"

#include "base/unicode.h"
#include "core/wire/protocol_error.h"

namespace zavo {

TextInjectionRequest::TextInjectionRequest(Uuid requestID, std::string text)
    : requestID_(requestID), text_(std::move(text)) {
  if (text_.empty()) throwError(HelperProtocolError::emptyText);
  if (utf8ByteCount() > maximumUTF8ByteCount)
    throwError(HelperProtocolError::TextTooLong{.actualByteCount = utf8ByteCount(),
                                                .maximumByteCount = maximumUTF8ByteCount});
  if (!isValidUTF8(text_)) throwError(HelperProtocolError::malformedWireData);
}

}  // namespace zavo
