#include "core/wire/identity.h"

#include "core/wire/protocol_error.h"

namespace zavo {

HelperIdentity::HelperIdentity(Uuid id, Bytes publicKey)
    : id_(id), publicKey_(std::move(publicKey)) {
  if (std::ssize(publicKey_) != publicKeyByteCount)
    throwError(HelperProtocolError::InvalidPublicKeyLength{.expected = publicKeyByteCount,
                                                           .actual = std::ssize(publicKey_)});
}

}  // namespace zavo
