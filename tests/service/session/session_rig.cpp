#include "session_rig.h"

#include "crypto/random.h"

namespace zavo {

VideoStreamRequest streamRequest() {
  return VideoStreamRequest({.resolution = VideoStreamResolution::p1080,
                             .frameRate = VideoStreamFrameRate::fps60,
                             .targetBitRate = 8'000'000,
                             .nonce = Bytes(16, 3)});
}

HelperVideoStreamLease FakeStreams::lease(const VideoStreamRequest& request) {
  const auto issued = HelperWireFormats::dateMilliseconds(sample::now);
  VideoStreamOffer offer({.request = request,
                          .streamID = randomUuid(),
                          .generation = calls.size(),
                          .port = 40'000,
                          .certificateSHA256 = Bytes(32, 1),
                          .issuedUnixMilliseconds = issued,
                          .expiresUnixMilliseconds = issued + 20'000});
  return {std::move(offer), [this] { ++cancels; },
          [this](std::function<void()> done) {
            ++stops;
            pendingStops.push_back(std::move(done));
          },
          [this](std::function<void()> ended) { watchers.push_back(std::move(ended)); }};
}

void FakeStreams::succeed(std::size_t call) {
  calls.at(call).completion(lease(calls.at(call).setup.request));
}

void FakeStreams::finishStops() {
  for (auto& done : std::exchange(pendingStops, {})) done();
}

void FakeStreams::endRuns() {
  for (auto& ended : std::exchange(watchers, {})) ended();
}

SessionRig::SessionRig() { inbox.configure(folder.path()); }

HelperServiceSessionCallbacks SessionRig::callbacks() {
  HelperServiceSessionCallbacks services{.identity = sample::helper(), .key = sample::helperKey()};
  services.isPaired = [this](const HelperIdentity& identity) {
    if (pairedLookupFails) throw std::runtime_error("the keyring is locked");
    return paired.contains(identity);
  };
  const auto runOrHold = [](const bool& hold, std::deque<std::function<void()>>& held) {
    return [&hold, &held](std::function<void()> work) {
      if (hold)
        held.push_back(std::move(work));
      else
        work();
      return true;
    };
  };
  services.keyringWork = runOrHold(holdKeyring, heldKeyring);
  services.typingWork = runOrHold(holdTyping, heldTyping);
  services.savePair = [this](const HelperIdentity& identity,
                             HelperServiceSessionCallbacks::Saved done) {
    auto save = [this, identity, done = std::move(done)] {
      try {
        if (saveFailure) saveFailure();
      } catch (...) {
        return done(std::current_exception());
      }
      saved.push_back(identity);
      done(nullptr);
    };
    if (holdSaves)
      heldSaves.push_back(std::move(save));
    else
      save();
  };
  services.permission = [this] { return injector->granted; };
  services.injector = injector;
  services.serviceVersion = "1.2 (45)";
  services.send = [this](HelperTransportEnvelope envelope) { sent.push_back(std::move(envelope)); };
  services.answered = [this] { ++answers; };
  services.close = [this] { ++closes; };
  services.clock = [this] { return clock(); };
  services.prompt = [this](const PairingChallenge& challenge) { prompts.push_back(challenge); };
  services.fileReceiver = std::make_unique<HelperFileReceiver>(inbox);
  services.fileOutbox = &outbox;
  services.video = [this](const HelperVideoRequest&) {
    ++videoCalls;
    return HelperVideoResponse{.status = HelperVideoStatus::unavailable};
  };
  services.display = [this](const HelperDisplayRequest&) {
    ++displayCalls;
    return HelperDisplayResponse{.status = HelperDisplayStatus::unavailable};
  };
  services.canvas = [this](const HelperCanvasRequest&, const HelperIdentity&) {
    ++canvasCalls;
    return HelperCanvasResponse{.status = HelperCanvasStatus::unavailable};
  };
  services.stopVideo = [this] { ++stopVideoCalls; };
  services.ownerQueue = &queue;
  if (withStreams)
    services.streamFactory = [this](HelperVideoStreamSetup setup,
                                    HelperVideoStreamCompletion completion) {
      streams.calls.push_back({std::move(setup), std::move(completion)});
    };
  services.connectionID = connectionID;
  services.savePairWithReceipt = [this](const HelperIdentity& identity,
                                        const HelperInvitationBinding& binding,
                                        HelperServiceSessionCallbacks::Saved done) {
    try {
      if (saveFailure) saveFailure();
    } catch (...) {
      return done(std::current_exception());
    }
    savedWithReceipt.emplace_back(identity, binding);
    done(nullptr);
  };
  services.receiptLookup = [this](const HelperInvitationBinding& query,
                                  const HelperIdentity&) -> std::optional<HelperInvitationBinding> {
    for (const auto& [identity, binding] : savedWithReceipt)
      if (binding == query) return binding;
    return std::nullopt;
  };
  services.invitationClaim = [this](const HelperInvitationHello& hello, Uuid connection,
                                    Uptime monotonicNow, Date now) {
    return coordinator->claim(hello, connection, monotonicNow, now);
  };
  services.invitationValidate = [this](Uuid commitID, Uuid connection, Uptime monotonicNow) {
    return coordinator->validateClaim(commitID, connection, monotonicNow);
  };
  services.invitationCommit = [this](Uuid commitID, Uptime monotonicNow) {
    return coordinator->commit(commitID, monotonicNow);
  };
  services.invitationCancel = [this](Uuid connection) { invitationCancels.push_back(connection); };
  services.healthVerified = [this](const HelperIdentity& identity, Date now) {
    verifiedHealth.emplace_back(identity, now);
  };
  return services;
}

void SessionRig::start() { session = HelperServiceSession::make(callbacks()); }

void SessionRig::deliver(HelperTransportEnvelope envelope, bool pairingEnabled) {
  if (!session) start();
  session->receive(envelope, pairingEnabled, clock(), queue.now());
  queue.runPosted();
}

void SessionRig::runHeld(std::deque<std::function<void()>>& held, std::size_t index) {
  auto work = std::move(held.at(index));
  held.erase(held.begin() + std::ptrdiff_t(index));
  work();
  queue.runPosted();
}

void SessionRig::resume() {
  deliver(HelperTransportEnvelope{SessionHello{{sample::uuid(1), device.identity}}});
  device.session = std::get<PairingChallenge>(sent.at(0).value);
}

void SessionRig::pairingHello() {
  deliver(HelperTransportEnvelope{PairingHello{sample::uuid(1), device.identity}}, true);
  device.session = std::get<PairingChallenge>(sent.at(0).value);
}

const SignedHelperMessage& SessionRig::lastSigned() const {
  return std::get<SignedHelperMessage>(sent.at(sent.size() - 1).value);
}

std::optional<HelperServiceFailure> SessionRig::lastFailure() const {
  if (sent.empty()) return std::nullopt;
  const auto* failure = std::get_if<HelperServiceFailure>(&sent.back().value);
  return failure ? std::optional(*failure) : std::nullopt;
}

SignedHelperMessage SessionRig::verifiedReply() {
  if (!replyVerifier)
    replyVerifier = std::make_unique<PairingVerifier>(*device.session, PairingRole::device);
  const SignedHelperMessage reply = lastSigned();
  replyVerifier->verify(reply, sample::now);
  return reply;
}

}  // namespace zavo
