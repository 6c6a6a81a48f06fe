#include "core/wire/pairing_challenge.h"

#include <fmt/core.h>

#include "base/unicode.h"
#include "core/wire/protocol_error.h"
#include "crypto/digest.h"
#include "crypto/random.h"

namespace zavo {

PairingChallenge::PairingChallenge(Fields fields) : fields_(std::move(fields)) {
  validateNonceLength(std::ssize(nonce()));
  if (!isValidDisplayCode(displayCode())) throwError(HelperProtocolError::invalidDisplayCode);
}

PairingChallenge PairingChallenge::generate(Recipe recipe) {
  validateNonceLength(recipe.nonceByteCount);
  return PairingChallenge({
      .sessionID = recipe.sessionID,
      .nonce = randomNonce(recipe.nonceByteCount),
      .helperIdentity = std::move(recipe.helperIdentity),
      .deviceIdentity = std::move(recipe.deviceIdentity),
      .displayCode = recipe.displayCode ? *recipe.displayCode : randomDisplayCode(),
      .expiresAt = recipe.expiresAt,
  });
}

Bytes PairingChallenge::randomNonce(std::int64_t byteCount) {
  return byteCount > 0 ? randomBytes(static_cast<std::size_t>(byteCount)) : Bytes();
}

std::string PairingChallenge::randomDisplayCode() {
  return fmt::format("{:06}", randomBelow(1'000'000));
}

bool PairingChallenge::isValidDisplayCode(std::string_view code) {
  return code.size() == displayCodeLength && std::ranges::all_of(code, isASCIIDigit);
}

void PairingChallenge::validateNonceLength(std::int64_t byteCount) {
  if (byteCount < minimumNonceByteCount)
    throwError(HelperProtocolError::InvalidNonceLength{.minimum = minimumNonceByteCount,
                                                       .actual = byteCount});
}

bool PairingChallenge::matchesDisplayCode(std::string_view typed) const {
  return constantTimeEqual(asBytes(typed), asBytes(displayCode()));
}

}  // namespace zavo
