#include "platform/linux/secret_service_prompts.h"

#include <gio/gio.h>

#include <functional>
#include <string_view>
#include <utility>

#include "platform/linux/secret_service_error.h"

namespace zavo {
namespace {

constexpr const char* serviceName = "org.freedesktop.secrets";
constexpr const char* servicePath = "/org/freedesktop/secrets";
constexpr const char* promptInterface = "org.freedesktop.Secret.Prompt";

KeychainError stoppedWaiting() {
  return KeychainError(KeychainStatus::dismissed, "the helper stopped waiting for the keyring");
}

KeychainError errorOf(const GError* error) {
  try {
    check(error);
  } catch (const KeychainError& failure) {
    return failure;
  }
  return KeychainError(KeychainStatus::failed);
}

// The reply to one method call, which comes to the thread's own context. The call must have
// arrived before this goes, cancelled if need be.
struct Reply {
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    if (value) g_variant_unref(value);
    if (error) g_error_free(error);
  }

  static void arrive(GObject* bus, GAsyncResult* result, void* reply) {
    auto* self = static_cast<Reply*>(reply);
    self->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &self->error);
    self->arrived = true;
  }

  GVariant* value = nullptr;
  GError* error = nullptr;
  bool arrived = false;
};

// The prompt's end as the service signals it, the service's own, and any change of a keyring
// meanwhile, such as another program unlocking it.
struct Completion {
  static void completed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, void* completion) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
    auto* self = static_cast<Completion*>(completion);
    gboolean dismissed = true;
    g_variant_get_child(parameters, 0, "b", &dismissed);
    self->ended = true;
    self->dismissed = dismissed;
  }
  static void ownerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant*, void* completion) {
    static_cast<Completion*>(completion)->vanished = true;
  }
  static void collectionChanged(GDBusConnection*, const char*, const char*, const char*,
                                const char*, GVariant*, void* completion) {
    static_cast<Completion*>(completion)->changed = true;
  }
  static void unsubscribed(void* completion) { --static_cast<Completion*>(completion)->listening; }

  bool ended = false;
  bool dismissed = false;
  bool vanished = false;
  bool changed = false;
  int listening = 0;
};

// The service's method and arguments for a question, and the type of its answer, whose last
// member is the prompt to show, or "/" when there is none.
struct Method {
  const char* name;
  GVariant* arguments;
  const GVariantType* answer;
};

Method methodFor(const SecretServicePrompts::Question& question) {
  if (const auto* unlock = std::get_if<SecretServicePrompts::Unlock>(&question)) {
    std::vector<const char*> objects;
    for (const auto& object : unlock->objects) objects.push_back(object.c_str());
    objects.push_back(nullptr);
    return {"Unlock", g_variant_new("(^ao)", objects.data()), G_VARIANT_TYPE("(aoo)")};
  }
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string("Default keyring"));
  return {"CreateCollection", g_variant_new("(a{sv}s)", &properties, "default"),
          G_VARIANT_TYPE("(oo)")};
}

}  // namespace

SecretServicePrompts::SecretServicePrompts()
    : context_(g_main_context_new(), g_main_context_unref), thread_([this] { run(); }) {}

SecretServicePrompts::~SecretServicePrompts() {
  abandon();
  thread_.join();
}

std::uint64_t SecretServicePrompts::startLocked(Question question) {
  if (answered_ < posed_) return posed_;
  next_ = std::move(question);
  ++posed_;
  changed_.notify_all();
  return posed_;
}

void SecretServicePrompts::offer(Question question) {
  const std::lock_guard guard(lock_);
  if (!abandoned_ && !refused_) startLocked(std::move(question));
}

SecretServicePrompts::Answer SecretServicePrompts::ask(Question question) {
  std::unique_lock guard(lock_);
  if (abandoned_) throw stoppedWaiting();
  const auto number = startLocked(std::move(question));
  const auto releases = releases_;
  changed_.wait(guard, [&] { return abandoned_ || answered_ >= number || releases_ != releases; });
  if (abandoned_) throw stoppedWaiting();
  // Released while the prompt stays up, or a later one answered meanwhile.
  if (answered_ != number) return Answer::lookAgain;
  if (lastAnswer_) throw *lastAnswer_;
  return Answer::agreed;
}

void SecretServicePrompts::unlockedMeanwhile() {
  const std::lock_guard guard(lock_);
  refused_ = false;
  releaseLocked();
}

void SecretServicePrompts::releaseLocked() {
  if (answered_ == posed_) return;
  ++releases_;
  changed_.notify_all();
}

void SecretServicePrompts::abandon() {
  {
    const std::lock_guard guard(lock_);
    abandoned_ = true;
  }
  changed_.notify_all();
  g_main_context_wakeup(context_.get());
}

void SecretServicePrompts::run() {
  for (;;) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return abandoned_ || next_; });
    if (abandoned_) return;
    const Question question = *std::exchange(next_, std::nullopt);
    const auto number = posed_;
    guard.unlock();
    auto answer = pose(question);
    guard.lock();
    answered_ = number;
    refused_ = answer.has_value();
    lastAnswer_ = std::move(answer);
    changed_.notify_all();
  }
}

std::optional<KeychainError> SecretServicePrompts::pose(const Question& question) {
  GMainContext* context = context_.get();
  g_main_context_push_thread_default(context);
  const std::unique_ptr<GMainContext, void (*)(GMainContext*)> popped(
      context, g_main_context_pop_thread_default);
  // Until `done`, or until abandoned when that counts.
  const auto waitFor = [&](const std::function<bool()>& done, bool untilAbandoned) {
    while (!done() && !(untilAbandoned && abandoned_))
      g_main_context_iteration(context, /*may_block=*/true);
    return done();
  };

  g_autoptr(GError) failure = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) return KeychainError(KeychainStatus::noService, "there is no session bus");
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  // Every call has arrived before its reply goes, however this ends.
  std::vector<Reply*> calls;
  const auto call = [&](Reply& reply, const char* path, const char* interface, const char* name,
                        GVariant* arguments, const GVariantType* answer) {
    g_dbus_connection_call(bus, serviceName, path, interface, name, arguments, answer,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, Reply::arrive, &reply);
    calls.push_back(&reply);
  };
  Completion completion;
  std::vector<guint> subscriptions;
  const auto settle = [&] {
    g_cancellable_cancel(cancellable);
    for (Reply* reply : calls) waitFor([reply] { return reply->arrived; }, false);
    for (const guint subscription : subscriptions)
      g_dbus_connection_signal_unsubscribe(bus, subscription);
    waitFor([&] { return completion.listening == 0; }, false);
    // Whatever else came, such as a signal on its way, lets go of the bus.
    while (g_main_context_iteration(context, /*may_block=*/false)) continue;
  };

  const Method method = methodFor(question);
  Reply asked;
  call(asked, servicePath, "org.freedesktop.Secret.Service", method.name, method.arguments,
       method.answer);
  if (!waitFor([&] { return asked.arrived; }, true)) {
    settle();
    return stoppedWaiting();
  }
  if (asked.error) return errorOf(asked.error);
  const char* prompt = nullptr;
  g_variant_get_child(asked.value, 1, "&o", &prompt);
  if (std::string_view(prompt) == "/") return std::nullopt;
  if (abandoned_) return stoppedWaiting();

  // Listening before the prompt shows, so that its end cannot pass unheard.
  const auto listen = [&](const char* sender, const char* interface, const char* member,
                          const char* path, const char* argument, GDBusSignalCallback handler) {
    ++completion.listening;
    subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bus, sender, interface, member, path, argument, G_DBUS_SIGNAL_FLAGS_NONE, handler,
        &completion, &Completion::unsubscribed));
  };
  listen(serviceName, promptInterface, "Completed", prompt, nullptr, &Completion::completed);
  listen("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
         "/org/freedesktop/DBus", serviceName, &Completion::ownerChanged);
  listen(serviceName, "org.freedesktop.Secret.Service", "CollectionChanged", servicePath, nullptr,
         &Completion::collectionChanged);
  Reply shown;
  call(shown, prompt, promptInterface, "Prompt", g_variant_new("(s)", ""), nullptr);
  // Whoever waits looks again after every change of a keyring, while the prompt stays up.
  for (;;) {
    waitFor(
        [&] {
          return completion.ended || completion.vanished || completion.changed ||
                 (shown.arrived && shown.error);
        },
        true);
    if (!std::exchange(completion.changed, false)) break;
    const std::lock_guard guard(lock_);
    releaseLocked();
  }

  // Abandoned, the prompt stays up for the owner: asking the service to take it down, which it
  // offers, ends the service itself in some versions, and with it every program's keyring.
  std::optional<KeychainError> answer = stoppedWaiting();
  if (completion.ended) {
    answer.reset();
    if (completion.dismissed) answer = KeychainError(KeychainStatus::dismissed);
  } else if (completion.vanished) {
    answer = KeychainError(KeychainStatus::noService, "the Secret Service does not answer");
  } else if (shown.arrived && shown.error) {
    answer = errorOf(shown.error);
  }
  settle();
  return answer;
}

}  // namespace zavo
