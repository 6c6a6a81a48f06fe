// The user's store of secrets. Any thread. A change may block while the user is asked to unlock
// it; a read never waits for the user.
//
// "There is no such item" is said only when the store could be searched. Everything else throws
// `KeychainError`: a caller that took a locked store for an empty one would replace the helper's
// identity and lose every pairing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zavo {

// The numbers appear in logs and never change.
enum class KeychainStatus : std::int32_t {
  // The store answered with some other error.
  failed = -36,
  // The user was asked to unlock the store and declined.
  dismissed = -128,
  // There is no store, or it does not answer.
  noService = -25291,
  duplicateItem = -25299,
  // The store is locked and the user was not asked.
  locked = -25308,
  undecodable = -26275,
};

// What each status means, in a log's words.
inline std::string_view keychainFailureWords(KeychainStatus status) {
  switch (status) {
    case KeychainStatus::dismissed: return "the prompt to unlock the keyring was dismissed";
    case KeychainStatus::noService: return "no keyring service answers";
    case KeychainStatus::duplicateItem: return "the item is there already";
    case KeychainStatus::locked: return "the keyring is locked";
    case KeychainStatus::undecodable: return "the keyring's answer could not be read";
    case KeychainStatus::failed: break;
  }
  return "the keyring failed";
}

// `what()` says what failed in the words of the system that keeps the store.
struct KeychainError : std::runtime_error {
  KeychainError(KeychainStatus cause, const std::string& words)
      : std::runtime_error(words), status(cause) {}
  explicit KeychainError(KeychainStatus cause)
      : KeychainError(cause, std::string(keychainFailureWords(cause))) {}

  KeychainStatus status;
};

struct KeychainItem {
  std::string service;
  std::string account;
};

class Keychain {
 public:
  virtual ~Keychain() = default;

  virtual std::optional<Bytes> read(const KeychainItem& item) = 0;
  // The secrets of the service's accounts that begin with the prefix, and of no others.
  virtual std::map<std::string, Bytes> readAll(const std::string& service,
                                               std::string_view accountPrefix) = 0;
  // More than one only if another program has added items under our names.
  virtual std::size_t count(const KeychainItem& item) = 0;

  // Never overwrites: of two processes that add the same item, one gets `duplicateItem`.
  virtual void add(const KeychainItem& item, ByteView secret) = 0;
  // False when there is no such item.
  [[nodiscard]] virtual bool update(const KeychainItem& item, ByteView secret) = 0;
  // A missing item is no error.
  virtual void remove(const KeychainItem& item) = 0;

  // When the service's items are locked, asks the user to unlock them and waits for the answer, as
  // a change would: for a program that can do nothing before it has read them. Throws what a
  // change would throw. A store that is never locked has nothing to wait for.
  virtual void awaitUnlock(const std::string& service) { static_cast<void>(service); }

  void write(const KeychainItem& item, ByteView secret) {
    if (!update(item, secret)) add(item, secret);
  }
};

}  // namespace zavo
