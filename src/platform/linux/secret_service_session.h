// An open, encrypted session with the Secret Service. It speaks in D-Bus object paths, because
// libsecret's item objects cost a round trip each to make.
// One thread at a time. Everything here throws `KeychainError`. Every call ends at once, declined,
// once the cancellable that the session was opened with is cancelled.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keychain.h"

struct _GCancellable;
struct _GVariant;
struct _GMainContext;
struct _SecretService;

namespace zavo {

class SecretServiceSession {
 public:
  using Path = std::string;
  using Paths = std::vector<Path>;
  using Attributes = std::map<std::string, std::string>;

  struct Matches {
    Paths unlocked;
    Paths locked;
  };

  explicit SecretServiceSession(_GCancellable* cancellable = nullptr);
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;
  ~SecretServiceSession();

  Matches search(const Attributes& attributes);
  std::optional<Path> defaultCollection();
  bool isLocked(const Path& collection);

  // The value of one attribute of each item and each item's secret, in the items' order.
  struct Contents {
    std::vector<std::string> attributes;
    std::vector<Bytes> secrets;
  };

  // Each answers for all the items in one round trip: the questions go out together.
  std::vector<Bytes> secretsOf(const Paths& items);
  Contents contentsOf(const Paths& items, const char* attribute);

  // A search, and the contents of the items that the caller expects it to find, asked together.
  // The contents are absent when they could not be read; they are only worth anything when the
  // search found just `expected`.
  struct Found {
    Matches matches;
    std::optional<Contents> contents;
  };
  Found searchAndRead(const Attributes& attributes, const Paths& expected, const char* attribute);

  // In the default collection.
  void create(const Attributes& attributes, const std::string& label, ByteView secret);
  void setSecret(const Path& item, ByteView secret);
  void remove(const Path& item);

  // Runs `work` while no other process of ours on this bus is inside the same call.
  void exclusively(const std::function<void()>& work);

 private:
  // The secret as the service takes it, encrypted for this session.
  _GVariant* encoded(ByteView secret);
  // The reply, whose last member is the prompt that the call needs; `locked` when there is one.
  _GVariant* callWithoutPrompt(const char* object, const char* interface, const char* method,
                               _GVariant* arguments, const char* answer);

  // Takes the service's signals and our replies, which must not end up in a toolkit's event loop.
  std::unique_ptr<_GMainContext, void (*)(_GMainContext*)> context_;
  _GCancellable* cancellable_;
  _SecretService* service_ = nullptr;
};

}  // namespace zavo
