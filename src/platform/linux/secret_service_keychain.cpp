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

void SecretServiceKeychain::abandonPrompts() {
  prompts_.abandon();
  g_cancellable_cancel(abandoned_.get());
}

// The owner is asked outside the turn, so that reads go on meanwhile, and the operation then starts
// again from the beginning, since anything may have changed while the owner was asked.
auto SecretServiceKeychain::withSession(auto operation) {
  for (bool agreed = false;;) {
    SecretServicePrompts::Question question;
    try {
      const std::lock_guard turn(turn_);
      return withSessionInTurn(operation);
    } catch (const OwnerNeeded& needed) {
      // The service said yes and still keeps it locked: asking again would only ask again.
      if (agreed) throw KeychainError(KeychainStatus::locked);
      question = needed.question;
    }
    agreed = prompts_.ask(std::move(question)) == SecretServicePrompts::Answer::agreed;
  }
}

// A restarted service has forgotten our session, and an item can vanish between two round trips.
// One more attempt, from the start, mends both.
auto SecretServiceKeychain::withSessionInTurn(auto& operation) {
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

void SecretServiceKeychain::awaitUnlock(const std::string& service) {
  withSession([&](SecretServiceSession&) { find({{"service", service}}, Purpose::changing); });
}

std::optional<Bytes> SecretServiceKeychain::read(const KeychainItem& item) {
  return withSession([&](SecretServiceSession& session) -> std::optional<Bytes> {
    const Paths found = find(attributesOf(item), Purpose::reading);
    if (found.empty()) return std::nullopt;
    return session.secretsOf({found.front()}).front();
  });
}

std::map<std::string, Bytes> SecretServiceKeychain::readAll(const std::string& service,
                                                            std::string_view accountPrefix) {
  return withSession([&](SecretServiceSession& session) {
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
  return withSession(
      [&](SecretServiceSession&) { return find(attributesOf(item), Purpose::reading).size(); });
}

void SecretServiceKeychain::add(const KeychainItem& item, ByteView secret) {
  withSession([&](SecretServiceSession& session) {
    if (!session.defaultCollection())
      throw OwnerNeeded{SecretServicePrompts::CreateDefaultCollection{}};
    session.exclusively([&] {
      if (!find(attributesOf(item), Purpose::changing).empty())
        throw KeychainError(KeychainStatus::duplicateItem);
      session.create(attributesOf(item), item.service + " (" + item.account + ")", secret);
    });
  });
}

bool SecretServiceKeychain::update(const KeychainItem& item, ByteView secret) {
  return withSession([&](SecretServiceSession& session) {
    const Paths found = find(attributesOf(item), Purpose::changing);
    for (const auto& path : found) session.setSecret(path, secret);
    return !found.empty();
  });
}

void SecretServiceKeychain::remove(const KeychainItem& item) {
  withSession([&](SecretServiceSession& session) {
    for (const auto& path : find(attributesOf(item), Purpose::changing)) session.remove(path);
  });
}

Paths SecretServiceKeychain::find(const Attributes& attributes, Purpose purpose) {
  auto matches = search(attributes);
  if (!matches.locked.empty()) {
    SecretServicePrompts::Unlock unlock{std::move(matches.locked)};
    if (purpose == Purpose::changing) throw OwnerNeeded{std::move(unlock)};
    prompts_.offer(std::move(unlock));
    throw KeychainError(KeychainStatus::locked);
  }
  prompts_.unlockedMeanwhile();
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
