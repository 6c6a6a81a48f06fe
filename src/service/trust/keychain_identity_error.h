// The failures of the stores for the helper's key and for paired devices.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/error.h"
#include "platform/keychain.h"

namespace zavo {

struct HelperKeychainIdentityError {
  enum Plain : std::uint8_t {
    // The stored bytes are not an Ed25519 key.
    invalidPrivateKey,
    // The device is stored with another key.
    identityConflict,
    // A device's record is unreadable, too large, misfiled or there twice.
    invalidRecord,
  };
  using Case = std::variant<KeychainStatus, Plain>;

  Case value;
  // What failed, in the words of the system that keeps the keychain; the status's own when empty.
  std::string words;

  bool operator==(const HelperKeychainIdentityError& other) const { return value == other.value; }
};

std::string describe(const HelperKeychainIdentityError& error);
[[noreturn]] void throwError(HelperKeychainIdentityError::Case value);

// Returns what `operation` returns, and throws the keychain's status as a case of this family.
decltype(auto) mapKeychainErrors(auto&& operation) {
  try {
    return operation();
  } catch (const KeychainError& error) {
    throw Error(HelperKeychainIdentityError{.value = error.status, .words = error.what()});
  }
}

}  // namespace zavo
