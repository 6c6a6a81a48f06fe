// The keychain on the desktop's Secret Service. An item is found by its attributes `service` and
// `account` alone. There is no fallback to a file.
//
// A locked keyring makes the desktop ask for its password. Once the user has declined, reading
// gives `locked` without asking again, since the helper reads every few seconds; changing asks.
// While the desktop asks, a read on another thread gives `locked` at once rather than wait for the
// user, and `abandonPrompts` ends the wait, as a program that is quitting must not wait for it.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/keychain.h"
#include "platform/linux/keychain_turns.h"
#include "platform/linux/secret_service_session.h"

namespace zavo {

class SecretServiceKeychain final : public Keychain {
 public:
  SecretServiceKeychain();
  ~SecretServiceKeychain() override;

  std::optional<Bytes> read(const KeychainItem& item) override;
  std::map<std::string, Bytes> readAll(const std::string& service,
                                       std::string_view accountPrefix) override;
  std::size_t count(const KeychainItem& item) override;
  void add(const KeychainItem& item, ByteView secret) override;
  bool update(const KeychainItem& item, ByteView secret) override;
  void remove(const KeychainItem& item) override;

  // Declines the prompt that is waiting, and every later one, as if the user had. Any thread.
  void abandonPrompts();

 private:
  enum class Purpose { reading, changing };

  auto withSession(Purpose purpose, auto operation);
  // The matching items, all of them unlocked, in a stable order.
  SecretServiceSession::Paths find(const SecretServiceSession::Attributes& attributes,
                                   Purpose purpose);
  SecretServiceSession::Matches search(const SecretServiceSession::Attributes& attributes);

  KeychainTurns turns_;
  // Opened on first use.
  std::optional<SecretServiceSession> session_;
  bool userDeclined_ = false;
  // By service: the items that the last search of `readAll` found, which its next reads along
  // with its search. Only where they are, never what they hold.
  std::map<std::string, SecretServiceSession::Paths> knownItems_;
  std::unique_ptr<_GCancellable, void (*)(void*)> abandoned_;
};

}  // namespace zavo
