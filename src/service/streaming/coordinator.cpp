#include "service/streaming/coordinator.h"

#include <limits>

#include "crypto/random.h"

namespace zavo {
namespace {

using enum HelperVideoStreamCoordinatorError;

template <class Phase>
bool holds(const auto& slot, const Uuid& token) {
  const auto* phase = std::get_if<Phase>(&slot);
  return phase != nullptr && phase->token == token;
}

std::exception_ptr failure(HelperVideoStreamCoordinatorError error) {
  return std::make_exception_ptr(Error(error));
}

}  // namespace

std::shared_ptr<HelperVideoStreamCoordinator> HelperVideoStreamCoordinator::create(
    Ed25519PrivateKey helperKey, IsPaired isPaired, Environment environment) {
  return std::shared_ptr<HelperVideoStreamCoordinator>(new HelperVideoStreamCoordinator(
      std::move(helperKey), std::move(isPaired), std::move(environment)));
}

HelperVideoStreamCoordinator::HelperVideoStreamCoordinator(Ed25519PrivateKey helperKey,
                                                           IsPaired isPaired,
                                                           Environment environment)
    : helperKey_(std::move(helperKey)),
      isPaired_(std::move(isPaired)),
      environment_(std::move(environment)) {}

HelperVideoStreamCoordinator::~HelperVideoStreamCoordinator() {
  // A starter holds the coordinator only weakly, so the last reference may be its own.
  for (Starter& starter : starters_) {
    if (starter.thread.get_id() == std::this_thread::get_id())
      starter.thread.detach();
    else
      starter.thread.join();
  }
}

void HelperVideoStreamCoordinator::reapStarters() {
  std::erase_if(starters_, [](Starter& starter) {
    if (!*starter.done) return false;
    starter.thread.join();
    return true;
  });
}

void HelperVideoStreamCoordinator::make(HelperVideoStreamSetup setup, std::string host,
                                        std::optional<HelperLANInterfaceAddress> lanInterface,
                                        HelperVideoStreamCompletion completion) {
  std::unique_lock guard(lock_);
  reapStarters();
  std::optional<HelperVideoStreamCoordinatorError> refusal;
  if (!std::holds_alternative<std::monostate>(slot_))
    refusal = busy;
  else if (generation_ == std::numeric_limits<std::uint64_t>::max())
    refusal = generationExhausted;
  if (refusal) {
    guard.unlock();
    completion(failure(*refusal));
    return;
  }
  const Uuid token = randomUuid();
  slot_ = Starting{token};
  VideoStreamTLSServer::Parameters parameters{.host = std::move(host),
                                              .request = std::move(setup.request),
                                              .requestID = setup.requestID,
                                              .control = std::move(setup.control),
                                              .helperKey = helperKey_,
                                              .generation = ++generation_,
                                              .isPaired = isPaired_,
                                              .lanInterface = std::move(lanInterface)};
  auto done = std::make_shared<std::atomic<bool>>(false);
  starters_.push_back(
      {std::thread([weak = weak_from_this(), token, parameters = std::move(parameters),
                    completion = std::move(completion), done]() mutable {
         if (const auto self = weak.lock())
           self->startServer(token, std::move(parameters), std::move(completion));
         else
           completion(failure(cancelled));
         *done = true;
       }),
       done});
}

void HelperVideoStreamCoordinator::startServer(Uuid token,
                                               VideoStreamTLSServer::Parameters parameters,
                                               HelperVideoStreamCompletion completion) {
  std::shared_ptr<VideoStreamTLSServer> server;
  std::exception_ptr error;
  try {
    server = VideoStreamTLSServer::start(std::move(parameters), environment_);
  } catch (...) {
    error = std::current_exception();
  }
  std::unique_lock guard(lock_);
  const bool stillOurs = holds<Starting>(slot_, token);
  if (error) {
    if (stillOurs) slot_ = std::monostate{};
    const bool overtaken = holds<Stopping>(slot_, token);
    guard.unlock();
    if (overtaken) finishStopping(token);
    completion(error);
    return;
  }
  if (stillOurs) {
    slot_ = Active{token, server};
    guard.unlock();
    completion(leaseFor(token, server));
    return;
  }
  // `stopAll` came first: the new server goes at once, and its stop ends that `stopAll`.
  guard.unlock();
  server->stop([weak = weak_from_this(), token] {
    if (const auto self = weak.lock()) self->finishStopping(token);
  });
  completion(failure(cancelled));
}

HelperVideoStreamLease HelperVideoStreamCoordinator::leaseFor(
    const Uuid& token, const std::shared_ptr<VideoStreamTLSServer>& server) {
  return HelperVideoStreamLease(
      server->offer(), [server] { server->cancel(); },
      [server, weak = weak_from_this(), token](std::function<void()> done) {
        server->stop([weak, token, done = std::move(done)] {
          if (const auto self = weak.lock()) self->release(token);
          done();
        });
      },
      [server](std::function<void()> ended) { server->onEnded(std::move(ended)); });
}

void HelperVideoStreamCoordinator::stopAll(std::function<void()> done) {
  std::unique_lock guard(lock_);
  if (std::holds_alternative<std::monostate>(slot_)) {
    guard.unlock();
    done();
    return;
  }
  if (auto* stopping = std::get_if<Stopping>(&slot_)) {
    stopping->waiters.push_back(std::move(done));
    return;
  }
  std::shared_ptr<VideoStreamTLSServer> server;
  Uuid token;
  if (const auto* active = std::get_if<Active>(&slot_)) {
    server = active->server;
    token = active->token;
  } else {
    token = std::get<Starting>(slot_).token;
  }
  slot_ = Stopping{token, {std::move(done)}};
  guard.unlock();
  // A start in progress finds its slot taken and stops what it made.
  if (server)
    server->stop([weak = weak_from_this(), token] {
      if (const auto self = weak.lock()) self->finishStopping(token);
    });
}

void HelperVideoStreamCoordinator::finishStopping(const Uuid& token) {
  std::vector<std::function<void()>> waiters;
  {
    const std::lock_guard guard(lock_);
    if (!holds<Stopping>(slot_, token)) return;
    waiters = std::move(std::get<Stopping>(slot_).waiters);
    slot_ = std::monostate{};
  }
  for (auto& waiter : waiters) waiter();
}

void HelperVideoStreamCoordinator::release(const Uuid& token) {
  const std::lock_guard guard(lock_);
  if (holds<Active>(slot_, token)) slot_ = std::monostate{};
}

}  // namespace zavo
