#include "platform/linux/secret_service_session.h"

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <deque>
#include <string_view>
#include <thread>

#include "base/clock.h"
#include "platform/linux/secret_service_error.h"

namespace zavo {
namespace {

using Path = SecretServiceSession::Path;
using Paths = SecretServiceSession::Paths;

constexpr int defaultTimeout = -1;

// The service cannot add an item only if it is absent, so adding is serialised by owning this name.
// The bus takes the name from a process that dies.
constexpr const char* lockName = "com.brenquist.ZavoMacHelper.KeychainLock";
constexpr Seconds lockPatience = 10s;
constexpr auto lockRetryInterval = 5ms;

// Makes a context the one to which this thread's calls report, and empties it afterwards.
class ContextScope {
 public:
  explicit ContextScope(GMainContext* context) : context_(context) {
    g_main_context_push_thread_default(context_);
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  ~ContextScope() {
    while (g_main_context_iteration(context_, /*may_block=*/false)) continue;
    g_main_context_pop_thread_default(context_);
  }

 private:
  GMainContext* context_;
};

GHashTable* newTable(const SecretServiceSession::Attributes& attributes) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [name, value] : attributes)
    g_hash_table_insert(table, g_strdup(name.c_str()), g_strdup(value.c_str()));
  return table;
}

// With a length, since keys contain NUL bytes.
SecretValue* newValue(ByteView secret) {
  return secret_value_new(secret.empty() ? "" : asText(secret).data(), std::ssize(secret),
                          "application/octet-stream");
}

Paths toPaths(char** list) { return list ? Paths(list, list + g_strv_length(list)) : Paths(); }

std::vector<const char*> toList(const Paths& paths) {
  std::vector<const char*> list;
  for (const Path& path : paths) list.push_back(path.c_str());
  list.push_back(nullptr);
  return list;
}

GDBusConnection* busOf(SecretService* service) {
  return g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
}

const char* nameOf(SecretService* service) { return g_dbus_proxy_get_name(G_DBUS_PROXY(service)); }

// The outcome of an asynchronous call, which is given `arrive` and this object's address.
class Pending {
 public:
  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() { g_object_unref(await()); }

  static void arrive(GObject*, GAsyncResult* result, void* pending) {
    static_cast<Pending*>(pending)->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }

  // Inside a `ContextScope`, as is the destructor: the call must not outlive this object.
  GAsyncResult* await() {
    while (!result_)
      g_main_context_iteration(g_main_context_get_thread_default(), /*may_block=*/true);
    return result_;
  }

 private:
  GAsyncResult* result_ = nullptr;
};

void askForProperty(SecretService* service, GCancellable* cancellable, const Path& object,
                    const char* interface, const char* property, Pending& reply) {
  g_dbus_connection_call(
      busOf(service), nameOf(service), object.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, defaultTimeout, cancellable, Pending::arrive, &reply);
}

GVariant* awaitProperty(SecretService* service, Pending& reply, const GVariantType* type) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) boxed = g_dbus_connection_call_finish(busOf(service), reply.await(), &error);
  check(error);
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(boxed, "(v)", &value);
  if (!g_variant_is_of_type(value, type)) throw KeychainError(KeychainStatus::undecodable);
  return g_variant_ref(value);
}

GVariant* callBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                  GCancellable* cancellable, GError** error) {
  return g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, defaultTimeout, cancellable, error);
}

bool tryLock(GDBusConnection* bus, GCancellable* cancellable) {
  constexpr guint32 doNotQueue = 4;
  constexpr guint32 nowTheOwner = 1;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      callBus(bus, "RequestName", g_variant_new("(su)", lockName, doNotQueue), cancellable, &error);
  check(error);
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  return outcome == nowTheOwner;
}

void unlockBus(GDBusConnection* bus) {
  if (GVariant* reply =
          callBus(bus, "ReleaseName", g_variant_new("(s)", lockName), nullptr, nullptr))
    g_variant_unref(reply);
}

// The questions that read items' secrets and one attribute each, sent together and answered in
// `finish`. Lives inside a `ContextScope`, as `Pending` does.
class ContentsAsked {
 public:
  ContentsAsked(SecretService* service, GCancellable* cancellable, const Paths& items,
                const char* attribute)
      : service_(service), items_(items), attribute_(attribute) {
    auto list = toList(items);
    // Asked of the service directly: libsecret's own form of this call keeps about a kilobyte of
    // every item it reads, and the helper reads every pairing for every signed request.
    g_dbus_connection_call(
        busOf(service), nameOf(service), g_dbus_proxy_get_object_path(G_DBUS_PROXY(service)),
        "org.freedesktop.Secret.Service", "GetSecrets",
        g_variant_new("(^aoo)", list.data(), secret_service_get_session_dbus_path(service)),
        G_VARIANT_TYPE("(a{o(oayays)})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, defaultTimeout,
        cancellable, Pending::arrive, &secretsReply_);
    if (attribute)
      for (const Path& item : items)
        askForProperty(service, cancellable, item, "org.freedesktop.Secret.Item", "Attributes",
                       attributeReplies_.emplace_back());
  }
  ContentsAsked(const ContentsAsked&) = delete;
  ContentsAsked& operator=(const ContentsAsked&) = delete;

  SecretServiceSession::Contents finish() {
    SecretServiceSession::Contents contents;
    for (Pending& reply : attributeReplies_) {
      g_autoptr(GVariant) attributes = awaitProperty(service_, reply, G_VARIANT_TYPE("a{ss}"));
      const char* value = nullptr;
      if (!g_variant_lookup(attributes, attribute_, "&s", &value))
        throw KeychainError(KeychainStatus::undecodable);
      contents.attributes.emplace_back(value);
    }

    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(busOf(service_), secretsReply_.await(), &error);
    check(error);
    g_autoptr(GVariant) secrets = g_variant_get_child_value(reply, 0);
    for (const Path& item : items_) {
      // The service silently leaves out an item that was removed or locked since the search.
      g_autoptr(GVariant) encoded =
          g_variant_lookup_value(secrets, item.c_str(), G_VARIANT_TYPE("(oayays)"));
      if (!encoded) throw KeychainError(KeychainStatus::failed);
      g_autoptr(SecretValue) value = secret_service_decode_dbus_secret(service_, encoded);
      if (!value) throw KeychainError(KeychainStatus::undecodable);
      gsize length = 0;
      const char* bytes = secret_value_get(value, &length);
      contents.secrets.push_back(toBytes(std::string_view(bytes, length)));
    }
    return contents;
  }

 private:
  SecretService* service_;
  const Paths& items_;
  const char* attribute_;
  Pending secretsReply_;
  std::deque<Pending> attributeReplies_;
};

}  // namespace

SecretServiceSession::SecretServiceSession(GCancellable* cancellable)
    : context_(g_main_context_new(), g_main_context_unref), cancellable_(cancellable) {
  const ContextScope scope(context_.get());
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable_, nullptr);
  if (!bus) throw KeychainError(KeychainStatus::noService, "there is no session bus");
  // By default GLib ends the process when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus, false);
  service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                      cancellable_, nullptr);
  if (!service_)
    throw KeychainError(KeychainStatus::noService, "no Secret Service runs on the session bus");
}

SecretServiceSession::~SecretServiceSession() {
  const ContextScope scope(context_.get());
  // The service would otherwise keep the session for as long as the process is on the bus.
  g_dbus_connection_call(
      busOf(service_), nameOf(service_), secret_service_get_session_dbus_path(service_),
      "org.freedesktop.Secret.Session", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      defaultTimeout, nullptr, nullptr, nullptr);
  g_object_unref(service_);
}

SecretServiceSession::Matches SecretServiceSession::search(const Attributes& attributes) {
  const ContextScope scope(context_.get());
  g_autoptr(GHashTable) table = newTable(attributes);
  g_auto(GStrv) unlocked = nullptr;
  g_auto(GStrv) locked = nullptr;
  g_autoptr(GError) error = nullptr;
  secret_service_search_for_dbus_paths_sync(service_, nullptr, table, cancellable_, &unlocked,
                                            &locked, &error);
  check(error);
  return {toPaths(unlocked), toPaths(locked)};
}

std::optional<Path> SecretServiceSession::defaultCollection() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* path = secret_service_read_alias_dbus_path_sync(
      service_, SECRET_COLLECTION_DEFAULT, cancellable_, &error);
  check(error);
  return path ? std::optional<Path>(path) : std::nullopt;
}

bool SecretServiceSession::isLocked(const Path& collection) {
  const ContextScope scope(context_.get());
  Pending reply;
  askForProperty(service_, cancellable_, collection, "org.freedesktop.Secret.Collection", "Locked",
                 reply);
  g_autoptr(GVariant) locked = awaitProperty(service_, reply, G_VARIANT_TYPE_BOOLEAN);
  return g_variant_get_boolean(locked);
}

std::vector<Bytes> SecretServiceSession::secretsOf(const Paths& items) {
  return contentsOf(items, nullptr).secrets;
}

SecretServiceSession::Contents SecretServiceSession::contentsOf(const Paths& items,
                                                                const char* attribute) {
  if (items.empty()) return {};
  const ContextScope scope(context_.get());
  ContentsAsked asked(service_, cancellable_, items, attribute);
  return asked.finish();
}

SecretServiceSession::Found SecretServiceSession::searchAndRead(const Attributes& attributes,
                                                                const Paths& expected,
                                                                const char* attribute) {
  const ContextScope scope(context_.get());
  g_autoptr(GHashTable) table = newTable(attributes);
  Pending searched;
  secret_service_search_for_dbus_paths(service_, nullptr, table, cancellable_, Pending::arrive,
                                       &searched);
  // Sent behind the search, so the service answers them after it: what they read is at least as
  // new as what it found.
  std::optional<ContentsAsked> asked;
  if (!expected.empty()) asked.emplace(service_, cancellable_, expected, attribute);

  Found found;
  g_auto(GStrv) unlocked = nullptr;
  g_auto(GStrv) locked = nullptr;
  g_autoptr(GError) error = nullptr;
  secret_service_search_for_dbus_paths_finish(service_, searched.await(), &unlocked, &locked,
                                              &error);
  check(error);
  found.matches = {toPaths(unlocked), toPaths(locked)};
  if (!asked) return found;
  // An item that went meanwhile fails the read; the caller then reads again what the search found.
  try {
    found.contents = asked->finish();
  } catch (const KeychainError&) {
  }
  return found;
}

void SecretServiceSession::create(const Attributes& attributes, const std::string& label,
                                  ByteView secret) {
  const auto collection = defaultCollection();
  if (!collection) throw KeychainError(KeychainStatus::dismissed);
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("a{ss}"));
  for (const auto& [name, value] : attributes)
    g_variant_builder_add(&names, "{ss}", name.c_str(), value.c_str());
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label",
                        g_variant_new_string(label.c_str()));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        g_variant_builder_end(&names));
  // Replacing an item with the same attributes, as adding always has.
  g_autoptr(GVariant) reply = callWithoutPrompt(
      collection->c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
      g_variant_new("(a{sv}@(oayays)b)", &properties, encoded(secret), true), "(oo)");
}

void SecretServiceSession::setSecret(const Path& item, ByteView secret) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      busOf(service_), nameOf(service_), item.c_str(), "org.freedesktop.Secret.Item", "SetSecret",
      g_variant_new("(@(oayays))", encoded(secret)), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      defaultTimeout, cancellable_, &error);
  check(error);
}

void SecretServiceSession::remove(const Path& item) {
  g_autoptr(GVariant) reply =
      callWithoutPrompt(item.c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)");
}

GVariant* SecretServiceSession::encoded(ByteView secret) {
  g_autoptr(SecretValue) value = newValue(secret);
  GVariant* encrypted = secret_service_encode_dbus_secret(service_, value);
  if (!encrypted) throw KeychainError(KeychainStatus::failed);
  return encrypted;
}

// The service answers a change of a locked keyring with a prompt to unlock it first, which is not
// shown from here: the caller found everything unlocked a moment before, and asks the owner itself,
// on a thread where the prompt cannot hold anyone up.
GVariant* SecretServiceSession::callWithoutPrompt(const char* object, const char* interface,
                                                  const char* method, GVariant* arguments,
                                                  const char* answer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      busOf(service_), nameOf(service_), object, interface, method, arguments,
      G_VARIANT_TYPE(answer), G_DBUS_CALL_FLAGS_NO_AUTO_START, defaultTimeout, cancellable_,
      &error);
  check(error);
  const char* prompt = nullptr;
  g_variant_get_child(reply, g_variant_n_children(reply) - 1, "&o", &prompt);
  if (std::string_view(prompt) != "/") throw KeychainError(KeychainStatus::locked);
  return g_steal_pointer(&reply);
}

void SecretServiceSession::exclusively(const std::function<void()>& work) {
  for (const Uptime deadline = currentUptime() + lockPatience;
       !tryLock(busOf(service_), cancellable_);) {
    if (currentUptime() >= deadline) throw KeychainError(KeychainStatus::failed);
    if (g_cancellable_is_cancelled(cancellable_)) {
      g_autoptr(GError) cancelled = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "");
      check(cancelled);
    }
    std::this_thread::sleep_for(lockRetryInterval);
  }
  const std::unique_ptr<GDBusConnection, void (*)(GDBusConnection*)> lock(busOf(service_),
                                                                          unlockBus);
  work();
}

}  // namespace zavo
