#include "platform/linux/secret_service_keychain.h"

#include <gio/gio.h>

#include <algorithm>

namespace zavo {
namespace {

using Attributes = SecretServiceSession::Attributes;
using Paths = SecretServiceSession::Paths;

Attributes attributesOf(const KeychainItem& item) {
  return {{"service", item.service}, {"account", item.account}};
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain() : abandoned_(g_cancellable_new(), g_object_unref) {}

SecretServiceKeychain::~SecretServiceKeychain() = default;

void SecretServiceKeychain::abandonPrompts() { g_cancellable_cancel(abandoned_.get()); }

// A restarted service has forgotten our session, and an item can vanish between two round trips.
// One more attempt, from the start, mends both.
auto SecretServiceKeychain::withSession(Purpose purpose, auto operation) {
  if (!turns_.enter(purpose == Purpose::reading)) throw KeychainError(KeychainStatus::locked);
  const struct Leave {
    KeychainTurns& turns;
    ~Leave() { turns.leave(); }
  } leave{turns_};
  for (bool mayRetry = true;; mayRetry = false) {
    if (!session_) session_.emplace(abandoned_.get());
    try {
      return operation(*session_);
    } catch (const KeychainError& error) {
      if (error.status != KeychainStatus::failed && error.status != KeychainStatus::noService)
        throw;
      session_.reset();
      if (!mayRetry) throw;
    }
  }
}

std::optional<Bytes> SecretServiceKeychain::read(const KeychainItem& item) {
  return withSession(Purpose::reading, [&](SecretServiceSession& session) -> std::optional<Bytes> {
    const Paths found = find(attributesOf(item), Purpose::reading);
    if (found.empty()) return std::nullopt;
    return session.secretsOf({found.front()}).front();
  });
}

std::map<std::string, Bytes> SecretServiceKeychain::readAll(const std::string& service,
                                                            std::string_view accountPrefix) {
  return withSession(Purpose::reading, [&](SecretServiceSession& session) {
    const Attributes attributes{{"service", service}};
    // The secrets come with the accounts, those of other accounts too, which are dropped unused:
    // asking for the accounts first would cost one more round trip to the service, and callers
    // read all their records on every request. The items are those the last search found, as a
    // rule, so they are read along with the search that checks it, and read again only when it
    // found others.
    Paths& known = knownItems_[service];
    std::optional<SecretServiceSession::Contents> contents;
    if (!known.empty()) {
      auto found = session.searchAndRead(attributes, known, "account");
      std::ranges::sort(found.matches.unlocked);
      if (found.matches.locked.empty() && found.matches.unlocked == known)
        contents = std::move(found.contents);
    }
    if (!contents) {
      known.clear();
      const Paths found = find(attributes, Purpose::reading);
      contents = session.contentsOf(found, "account");
      known = found;
    }
    std::map<std::string, Bytes> secrets;
    for (std::size_t index = 0; index < known.size(); ++index)
      if (contents->attributes[index].starts_with(accountPrefix))
        secrets.emplace(std::move(contents->attributes[index]),
                        std::move(contents->secrets[index]));
    return secrets;
  });
}

std::size_t SecretServiceKeychain::count(const KeychainItem& item) {
  return withSession(Purpose::reading, [&](SecretServiceSession&) {
    return find(attributesOf(item), Purpose::reading).size();
  });
}

void SecretServiceKeychain::add(const KeychainItem& item, ByteView secret) {
  withSession(Purpose::changing, [&](SecretServiceSession& session) {
    if (!session.defaultCollection() && !session.createDefaultCollection())
      throw KeychainError(KeychainStatus::dismissed);
    session.exclusively([&] {
      if (!find(attributesOf(item), Purpose::changing).empty())
        throw KeychainError(KeychainStatus::duplicateItem);
      session.create(attributesOf(item), item.service + " (" + item.account + ")", secret);
    });
  });
}

bool SecretServiceKeychain::update(const KeychainItem& item, ByteView secret) {
  return withSession(Purpose::changing, [&](SecretServiceSession& session) {
    const Paths found = find(attributesOf(item), Purpose::changing);
    for (const auto& path : found) session.setSecret(path, secret);
    return !found.empty();
  });
}

void SecretServiceKeychain::remove(const KeychainItem& item) {
  withSession(Purpose::changing, [&](SecretServiceSession& session) {
    for (const auto& path : find(attributesOf(item), Purpose::changing)) session.remove(path);
  });
}

Paths SecretServiceKeychain::find(const Attributes& attributes, Purpose purpose) {
  auto matches = search(attributes);
  if (!matches.locked.empty()) {
    if (userDeclined_ && purpose == Purpose::reading) throw KeychainError(KeychainStatus::locked);
    turns_.prompting(true);
    userDeclined_ = !session_->unlock(matches.locked);
    turns_.prompting(false);
    if (userDeclined_) throw KeychainError(KeychainStatus::dismissed);
    matches = search(attributes);
    if (!matches.locked.empty()) throw KeychainError(KeychainStatus::locked);
  }
  userDeclined_ = false;
  std::ranges::sort(matches.unlocked);
  return matches.unlocked;
}

SecretServiceSession::Matches SecretServiceKeychain::search(const Attributes& attributes) {
  auto matches = session_->search(attributes);
  // Some services cannot search what is locked, and report no match.
  if (matches.unlocked.empty() && matches.locked.empty()) {
    const auto collection = session_->defaultCollection();
    if (collection && session_->isLocked(*collection)) matches.locked = {*collection};
  }
  return matches;
}

}  // namespace zavo
