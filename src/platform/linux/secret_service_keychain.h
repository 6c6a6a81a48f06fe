// The keychain on the desktop's Secret Service. An item is found by its attributes `service` and
// `account` alone. There is no fallback to a file.
//
// A locked keyring makes the desktop ask its owner for the password, one prompt at a time. A read
// never waits for the answer: it gives `locked` at once, while the prompt stays up, and reads again
// as soon as the keyring is unlocked, through the prompt or by any other program. Once the owner
// has declined, reading asks no more until the keyring has been seen unlocked, since the helper
// reads every few seconds. A change asks again and waits for the answer, and `abandonPrompts` ends
// that wait, as a program that is quitting must not wait for its owner.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/keychain.h"
#include "platform/linux/secret_service_prompts.h"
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

  void awaitUnlock(const std::string& service) override;

  // Stops waiting for the prompt that is up and declines every later one, and ends every call to
  // the service that waits, at once. Any thread.
  void abandonPrompts();

 private:
  enum class Purpose { reading, changing };
  // Thrown inside a turn by a change that needs the owner's answer first.
  struct OwnerNeeded {
    SecretServicePrompts::Question question;
  };

  auto withSession(auto operation);
  auto withSessionInTurn(auto& operation);
  // The matching items, all of them unlocked, in a stable order.
  SecretServiceSession::Paths find(const SecretServiceSession::Attributes& attributes,
                                   Purpose purpose);
  SecretServiceSession::Matches search(const SecretServiceSession::Attributes& attributes);

  SecretServicePrompts prompts_;
  // Held by each operation while it talks to the service, which is never while the owner is asked.
  std::mutex turn_;
  // Opened on first use.
  std::optional<SecretServiceSession> session_;
  // By service: the items that the last search of `readAll` found, which its next reads along
  // with its search. Only where they are, never what they hold.
  std::map<std::string, SecretServiceSession::Paths> knownItems_;
  std::unique_ptr<_GCancellable, void (*)(void*)> abandoned_;
};

}  // namespace zavo
