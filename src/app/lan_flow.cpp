#include "app/lan_flow.h"

#include <mutex>
#include <thread>

#include "app/helper_app_delegate.h"
#include "base/log.h"
#include "crypto/random.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {

const Logger log("lan");

// The control TLS identity in the keychain, built afresh for every use.
using ControlIdentity = HelperKeychainControlTLSIdentityStore;

std::optional<HelperControlTLSIdentityError> identityError(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error<HelperControlTLSIdentityError>& error) {
    return error.code();
  } catch (...) {
    return std::nullopt;
  }
}

// A setting that cannot be stored costs only the choice made at the next launch.
void remember(UserDefaults& defaults, std::optional<std::string> choice) {
  try {
    if (choice)
      defaults.set(HelperLANFlow::lanPreferenceKey, std::move(*choice));
    else
      defaults.remove(HelperLANFlow::lanPreferenceKey);
  } catch (const UserDefaultsError& error) {
    log.error("The chosen network could not be stored: {}", error.what());
  }
}

// The server's callbacks run on its thread: each only hands its work to the main thread, where it
// counts only while its generation is the current one.
HelperControlTLSServer::Callbacks serverCallbacks(MainQueue& queue,
                                                  std::weak_ptr<HelperAppDelegate> life,
                                                  Uuid generation,
                                                  HelperLANInterfaceAddress address) {
  const auto current = [generation](const std::shared_ptr<HelperAppDelegate>& shell) {
    return shell && shell->lan.lanGeneration == generation;
  };
  return {
      .onInterfaceInvalidated =
          [&queue, life, current] {
            queue.post([life, current] {
              if (const auto shell = life.lock(); current(shell))
                shell->lan.changeLAN(
                    false, std::nullopt,
                    helperLocalized("网络已变化，局域网增强已关闭。请选择网络后重新开启。"));
            });
          },
      .onEnvelope =
          [&queue, life, current, address](HelperTransportEnvelope envelope,
                                           const HelperControlTLSConnection::Pointer& connection) {
            queue.post([life, current, address, envelope = std::move(envelope), connection] {
              const auto shell = life.lock();
              if (!current(shell) || !connection->isActive()) return connection->close();
              const auto handle = HelperControlConnectionHandle::tls(connection);
              shell->lan.lanConnectionIDs[connection->id()] = handle.id;
              shell->sessions.receive(envelope, handle, address.host, address);
            });
          },
      .onDisconnect =
          [&queue, life, current](const Uuid& connectionID) {
            queue.post([life, current, connectionID] {
              const auto shell = life.lock();
              if (!current(shell)) return;
              auto& connections = shell->lan.lanConnectionIDs;
              const auto found = connections.find(connectionID);
              if (found == connections.end()) return;
              const ConnectionKey key = found->second;
              connections.erase(found);
              shell->sessions.endSession(key);
            });
          },
  };
}

}  // namespace

// What a start found out, for the main thread.
struct HelperLANFlow::Outcome {
  std::optional<HelperLANInterfaceAddress> address;
  std::optional<HelperLANSetupDescriptor> descriptor;
  std::string setupText;
  std::exception_ptr failure;
  std::optional<Bytes> expiredFingerprint;
};

// One start or stop. The thread is joined by whoever lets go of the task last; the server that
// the thread made is kept here, so that the task after it can stop it once the thread is done.
class HelperLANFlow::Task {
 public:
  struct Inputs {
    std::weak_ptr<HelperAppDelegate> life;
    MainQueue& queue;
    Keychain& keychain;
    const NetworkInterfaces& interfaces;
    std::filesystem::path supportFolder;
    std::function<Date()> wallClock;
    std::optional<HelperIdentity> helper;
  };

  Task(Inputs inputs, std::shared_ptr<Task> previous,
       std::shared_ptr<HelperControlTLSServer> previousServer, Uuid generation, bool enabled,
       std::optional<std::string> selectionID)
      : worker_([this, inputs = std::move(inputs), previous = std::move(previous),
                 previousServer = std::move(previousServer), generation, enabled,
                 selectionID = std::move(selectionID)](std::stop_token cancelled) mutable {
          run(cancelled, std::move(inputs), std::move(previous), std::move(previousServer),
              generation, enabled, selectionID);
        }) {}

  void cancel() { worker_.request_stop(); }

  // Waits for the thread, then stops the server it made, if it made one: that server may never
  // have reached the shell, and a later task must not bind beside it.
  void finish() {
    if (worker_.joinable()) worker_.join();
    if (const auto server = made()) server->stop();
  }

 private:
  std::shared_ptr<HelperControlTLSServer> made() {
    const std::lock_guard guard(lock_);
    return server_;
  }

  void run(const std::stop_token& cancelled, Inputs inputs, std::shared_ptr<Task> previous,
           std::shared_ptr<HelperControlTLSServer> previousServer, Uuid generation, bool enabled,
           const std::optional<std::string>& selectionID) {
    if (previous) previous->finish();
    previous.reset();
    if (previousServer) previousServer->stop();
    previousServer.reset();
    const auto onMain = [&inputs, generation](auto work) {
      inputs.queue.post([life = inputs.life, generation, work = std::move(work)] {
        const auto shell = life.lock();
        if (shell && shell->lan.lanGeneration == generation) work(shell->lan);
      });
    };
    if (cancelled.stop_requested()) return;
    if (!enabled) return onMain([](HelperLANFlow& lan) { lan.lanTask_.reset(); });

    Outcome outcome;
    std::shared_ptr<HelperControlTLSServer> server;
    try {
      if (!inputs.helper) throwError(HelperControlTLSServerError::interfaceUnavailable);
      const auto addresses = HelperLANInterfaceCatalog(inputs.interfaces).currentAddresses();
      const auto chosen = std::ranges::find_if(
          addresses, [&](const auto& address) { return selectionID == address.id(); });
      if (chosen == addresses.end()) throwError(HelperControlTLSServerError::interfaceUnavailable);
      outcome.address = *chosen;

      const ControlIdentity control(inputs.keychain, inputs.supportFolder);
      auto identity = control.store().loadOrCreate(inputs.wallClock());
      const Bytes fingerprint = identity.certificateSHA256;
      server = std::make_shared<HelperControlTLSServer>(
          *chosen, port,
          HelperControlTLSServer::Setup{
              .interfaces = inputs.interfaces,
              .identity = std::move(identity),
              .limits = limits(),
              .callbacks = serverCallbacks(inputs.queue, inputs.life, generation, *chosen)});
      {
        const std::lock_guard guard(lock_);
        server_ = server;
      }
      onMain([server](HelperLANFlow& lan) { lan.lanServer = server; });

      const std::uint16_t bound = server->start(cancelled);
      if (cancelled.stop_requested()) return server->stop();
      outcome.descriptor = HelperLANSetupDescriptor({.schemaVersion = 1,
                                                     .endpoint = {chosen->host, bound},
                                                     .certificateSHA256 = fingerprint,
                                                     .expectedHelperIdentity = *inputs.helper});
      outcome.setupText = outcome.descriptor->encodedSetupText();
    } catch (const Cancelled&) {
      if (server) server->stop();
      return;
    } catch (const std::exception& error) {
      log.error("LAN enhancement could not start: {}", error.what());
      if (server) server->stop();
      if (cancelled.stop_requested()) return;
      outcome.failure = std::current_exception();
      if (identityError(outcome.failure) == HelperControlTLSIdentityError::identityExpired) {
        try {
          outcome.expiredFingerprint = ControlIdentity(inputs.keychain, inputs.supportFolder)
                                           .store()
                                           .expiredCertificateFingerprint(inputs.wallClock());
        } catch (const std::exception& unreadable) {
          log.error("The expired setup code's fingerprint could not be read: {}",
                    unreadable.what());
        }
      }
      return onMain([outcome](HelperLANFlow& lan) { lan.failed(outcome); });
    }
    onMain([outcome](HelperLANFlow& lan) { lan.started(outcome); });
  }

  std::mutex lock_;
  std::shared_ptr<HelperControlTLSServer> server_;
  // Last: it starts at once, and uses what is above.
  std::jthread worker_;
};

HelperControlTLSServerLimits HelperLANFlow::limits() {
  return HelperControlTLSServerLimits({.maximumConnections = 4,
                                       .maximumQueuedBytesPerConnection = 2'097'152,
                                       .handshakeTimeout = 10s,
                                       .idleTimeout = 150s,
                                       .partialFrameTimeout = 15s});
}

HelperLANFlow::HelperLANFlow(HelperAppDelegate& shell)
    : lanGeneration(randomUuid()),
      lanStatus(helperLocalized("局域网增强：未开启")),
      shell_(shell) {}

HelperLANFlow::~HelperLANFlow() { stopTask(); }

void HelperLANFlow::stopTask() {
  if (const auto task = std::exchange(lanTask_, nullptr)) {
    task->cancel();
    task->finish();
  }
  if (const auto server = std::exchange(lanServer, nullptr)) server->stop();
}

void HelperLANFlow::restore() {
  if (const auto saved = shell_.environment.defaults.text(lanPreferenceKey))
    changeLAN(true, *saved, std::nullopt);
}

void HelperLANFlow::changeLAN(bool enabled, std::optional<std::string> selectionID,
                              std::optional<std::string> disabledMessage) {
  auto& shell = shell_;
  shell.invitations.invalidateInvitation(false, std::nullopt);
  shell.invitations.invitationCoordinator.reset();
  lanGeneration = randomUuid();
  const Uuid generation = lanGeneration;
  auto previous = std::exchange(lanTask_, nullptr);
  if (previous) previous->cancel();
  auto previousServer = std::exchange(lanServer, nullptr);
  // Copied: each session that ends may reach back into the shell.
  for (const auto& [id, key] : std::exchange(lanConnectionIDs, {})) shell.sessions.endSession(key);

  lanSetupText.reset();
  lanSelectionID = selectionID;
  lanBusy = enabled;
  lanExpiredFingerprint.reset();
  remember(shell.environment.defaults, std::nullopt);
  lanStatus = enabled ? helperLocalized("局域网增强：正在启动")
                      : disabledMessage.value_or(helperLocalized("局域网增强：未开启"));
  shell.refreshLANView();

  const auto& environment = shell.environment;
  lanTask_ = std::make_shared<Task>(
      Task::Inputs{.life = shell.life(),
                   .queue = environment.queue,
                   .keychain = environment.keychain,
                   .interfaces = environment.interfaces,
                   .supportFolder = environment.supportFolder,
                   .wallClock = environment.wallClock,
                   .helper = shell.trust.identity ? std::optional(shell.trust.identity->identity)
                                                  : std::nullopt},
      std::move(previous), std::move(previousServer), generation, enabled, std::move(selectionID));
}

void HelperLANFlow::started(const Outcome& outcome) {
  auto& shell = shell_;
  lanSetupText = outcome.setupText;
  shell.invitations.invitationCoordinator.emplace(*outcome.descriptor);
  shell.invitations.invitationState.makeReady();
  lanBusy = false;
  lanStatus = helperLocalized("局域网增强：可用 · %@", {outcome.address->host});
  remember(shell.environment.defaults, outcome.address->id());
  shell.refreshLANView();
  lanTask_.reset();
}

void HelperLANFlow::failed(const Outcome& outcome) {
  auto& shell = shell_;
  lanServer.reset();
  lanBusy = false;
  lanTask_.reset();
  shell.invitations.invitationCoordinator.reset();
  shell.invitations.invitationState =
      HelperInvitationUIState::make(HelperInvitationUIState::Phase::unavailable, std::nullopt);
  const auto why = identityError(outcome.failure);
  if (why == HelperControlTLSIdentityError::identityExpired) {
    lanExpiredFingerprint = outcome.expiredFingerprint;
    lanStatus = helperLocalized("连接设置码已到期。请更新设置码，再在 iPhone 重新导入。");
  } else if (why == HelperControlTLSIdentityError::identityNotYetValid) {
    lanStatus = helperLocalized("Mac 的日期早于连接设置码的生效日期。请检查系统日期后重试。");
  } else {
    lanStatus = helperLocalized("局域网增强无法启动。请检查网络、钥匙串访问和端口占用后重试。");
  }
  shell.refreshLANView();
}

void HelperLANFlow::renewLANSetupCode() {
  if (!lanExpiredFingerprint || lanBusy || lanServer || renewing_) return;
  const Bytes fingerprint = *lanExpiredFingerprint;
  shell_.windows.ask(HelperRenewSetupCodeQuestion{}, [life = shell_.life(),
                                                      fingerprint](bool confirmed) {
    const auto shell = life.lock();
    if (!shell || !confirmed) return;
    auto& lan = shell->lan;
    if (lan.lanExpiredFingerprint != fingerprint || lan.lanBusy || lan.lanServer || lan.renewing_)
      return;
    // The keychain may wait for its owner to unlock it.
    lan.renewing_ = true;
    shell->keyringLane.run(
        [&keychain = shell->environment.keychain, folder = shell->environment.supportFolder,
         fingerprint, now = shell->now()] {
          ControlIdentity(keychain, folder).store().renewExpiredCertificate(fingerprint, now);
        },
        [life](KeyringOutcome<std::monostate> renewed) {
          if (const auto owner = life.lock()) owner->lan.renewed(renewed);
        });
  });
}

void HelperLANFlow::renewed(KeyringOutcome<std::monostate>& outcome) {
  renewing_ = false;
  try {
    outcome.get();
    lanExpiredFingerprint.reset();
    lanStatus = helperLocalized("设置码已更新。请重新开启局域网增强，并在 iPhone 导入新设置码。");
  } catch (const std::exception& error) {
    log.error("Renewing the setup code failed: {}", error.what());
    lanStatus = helperLocalized(
        "未能确认设置码的更新结果。请检查钥匙串访问，再重新开启局域网增强以读取当前设置。");
  }
  shell_.refreshLANView();
}

void HelperLANFlow::stop() {
  if (auto& coordinator = shell_.invitations.invitationCoordinator) coordinator->cancel();
  stopTask();
}

std::vector<HelperLANInterfaceAddress> HelperLANFlow::addresses() const {
  try {
    return HelperLANInterfaceCatalog(shell_.environment.interfaces).currentAddresses();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace zavo
