// A keychain in memory, which can fail and be interfered with.
#pragma once

#include <functional>
#include <utility>

#include "platform/keychain.h"

namespace zavo {

// Holds the items of one service, by account.
struct MemoryKeychain final : Keychain {
  std::multimap<std::string, Bytes> items;
  std::optional<KeychainStatus> failure;
  // Stands for another process. Runs once, right after the next read.
  std::function<void()> afterRead;

  std::optional<Bytes> read(const KeychainItem& item) override {
    const auto found = reach().find(item.account);
    auto secret = found == items.end() ? std::nullopt : std::optional(found->second);
    if (afterRead) std::exchange(afterRead, nullptr)();
    return secret;
  }

  std::map<std::string, Bytes> readAll(const std::string&, std::string_view prefix) override {
    std::map<std::string, Bytes> matching;
    for (const auto& item : reach())
      if (item.first.starts_with(prefix)) matching.insert(item);
    return matching;
  }

  std::size_t count(const KeychainItem& item) override { return reach().count(item.account); }

  void add(const KeychainItem& item, ByteView secret) override {
    if (count(item) > 0) throw KeychainError(KeychainStatus::duplicateItem);
    items.emplace(item.account, toBytes(secret));
  }

  bool update(const KeychainItem& item, ByteView secret) override {
    if (reach().erase(item.account) == 0) return false;
    add(item, secret);
    return true;
  }

  void remove(const KeychainItem& item) override { reach().erase(item.account); }

  void awaitUnlock(const std::string&) override { reach(); }

 private:
  std::multimap<std::string, Bytes>& reach() {
    if (failure) throw KeychainError(*failure);
    return items;
  }
};

}  // namespace zavo
