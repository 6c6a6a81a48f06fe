#include "service/session/service_session.h"

#include <cassert>

#include "base/log.h"
#include "base/overloaded.h"
#include "core/pairing/invitation_recovery.h"
#include "core/requests/file_transfer.h"
#include "crypto/random.h"
#include "service/session/session_rejection.h"

namespace zavo {
namespace {

const Logger logger("session");

[[noreturn]] void reject(HelperServiceFailure failure, const std::string& reason) {
  throw HelperSessionRejection(failure, reason);
}

// A stream whose session is gone still has to be ended, or it would hold the screen.
void endOrphan(const HelperVideoStreamOutcome& outcome) {
  if (!outcome.succeeded()) return;
  outcome.lease().cancel();
  outcome.lease().stop();
}

}  // namespace

std::shared_ptr<HelperServiceSession> HelperServiceSession::make(
    HelperServiceSessionCallbacks callbacks) {
  return std::shared_ptr<HelperServiceSession>(new HelperServiceSession(std::move(callbacks)));
}

HelperServiceSession::HelperServiceSession(HelperServiceSessionCallbacks callbacks)
    : services_(std::move(callbacks)),
      health_{.helperIdentity = services_.identity,
              .serviceVersion = services_.serviceVersion,
              .tailscaleAddress = services_.tailscaleAddress,
              .streams = services_.streamFactory.has_value()} {
  assert(services_.ownerQueue && services_.fileOutbox && services_.fileReceiver &&
         services_.injector);
}

HelperServiceSession::~HelperServiceSession() {
  // A stream must never outlive the session that nobody can reach any more.
  endStream();
}

std::optional<Uuid> HelperServiceSession::peerID() const {
  if (challenge_) return challenge_->deviceIdentity().id();
  if (invitationChallenge_) return invitationChallenge_->challenge().deviceIdentity().id();
  return std::nullopt;
}

const PairingChallenge& HelperServiceSession::sessionChallenge() const {
  return challenge_ ? *challenge_ : invitationChallenge_->challenge();
}

void HelperServiceSession::receive(const HelperTransportEnvelope& envelope, bool pairingEnabled,
                                   Date now, Uptime monotonicNow) {
  guarded([&] {
    auto& arrival =
        line_.emplace_back(Arrival{.envelope = envelope, .pairingEnabled = pairingEnabled});
    prepare(arrival, now);
    serveInOrder(now, monotonicNow);
  });
}

void HelperServiceSession::prepare(Arrival& arrival, Date now) {
  const auto* message = std::get_if<SignedHelperMessage>(&arrival.envelope.value);
  if (!handler_ || !message || arrival.check) return;
  // The keyring is slow, so it is asked first and the signature is checked meanwhile.
  arrival.check = ++lastCheck_;
  askKeyring(handler_->peer(), arrival.check);
  try {
    handler_->verify(*message, now);
  } catch (const HelperSessionRejection&) {
    // Told only once the check is in: an unpaired device learns that, whatever it sent.
    arrival.refusal = std::current_exception();
    return;
  }
  // Whatever serving it can do without an effect is done meanwhile too. Its reply can be made
  // ahead only if nothing before it is still to be answered.
  arrival.ahead = handler_->prepare(*message, now, &arrival == &line_.front() && !answering_);
}

void HelperServiceSession::serveInOrder(Date now, Uptime monotonicNow) {
  // An answer that comes while an envelope is judged leaves the rest to the loop below.
  if (std::exchange(servingInOrder_, true)) return;
  // Also when a refusal leaves through here.
  struct Finished {
    bool& serving;
    ~Finished() { serving = false; }
  } finished{servingInOrder_};
  while (!closed_ && !answering_ && !line_.empty() &&
         (!line_.front().check || line_.front().answer)) {
    // Out of the line first: judging may end the session, which empties it.
    Arrival next = std::move(line_.front());
    line_.pop_front();
    answering_ = true;
    judge(std::move(next), now, monotonicNow);
  }
}

void HelperServiceSession::judge(Arrival arrival, Date now, Uptime monotonicNow) {
  std::visit(
      Overloaded{
          [&](const SessionHello& hello) { greet(hello); },
          [&](const PairingHello& hello) {
            greet(hello, arrival.pairingEnabled, now);
            answered();
          },
          [&](const HelperInvitationHello& hello) {
            greet(hello, now, monotonicNow);
            answered();
          },
          [&](const SignedHelperMessage& message) {
            if (handler_)
              serve(arrival, now);
            else
              confirm(message, now, monotonicNow);
          },
          [&](const auto&) {
            reject(HelperServiceFailure::invalidRequest,
                   "a device does not send a " + std::string(rawValue(arrival.envelope.kind())));
          },
      },
      arrival.envelope.value);
}

void HelperServiceSession::answered() {
  if (closed_ || !std::exchange(answering_, false)) return;
  services_.answered();
}

void HelperServiceSession::answerLater(auto&& step) {
  guarded([&] {
    step();
    answered();
    serveInOrder();
  });
}

void HelperServiceSession::guarded(auto&& step) {
  if (closed_) return;
  // A callback may drop the application's hold on this session.
  const auto self = shared_from_this();
  try {
    step();
  } catch (const HelperSessionRejection& rejection) {
    endWith(rejection);
  } catch (const std::exception& error) {
    // Whatever else went wrong, the device learns only that it was refused.
    endWith(HelperSessionRejection(HelperServiceFailure::invalidRequest, error.what()));
  }
}

void HelperServiceSession::requireUnexpired(Date now) const {
  if ((challenge_ || invitationChallenge_) && now >= sessionChallenge().expiresAt())
    reject(HelperServiceFailure::invalidRequest, "the session has expired");
}

void HelperServiceSession::greet(const SessionHello& hello) {
  if (std::exchange(greeted_, true)) reject(HelperServiceFailure::invalidRequest, "a second hello");
  waitingHello_ = WaitingHello{++lastCheck_, hello};
  askKeyring(hello.deviceIdentity, lastCheck_);
}

void HelperServiceSession::greeted(const WaitingHello& waiting, const PairingAnswer& answer) {
  if (answer.failure)
    rejectingFailures(HelperServiceFailure::invalidRequest,
                      [&] { std::rethrow_exception(answer.failure); });
  if (!answer.value) reject(HelperServiceFailure::pairingRequired, "the device is not paired");

  const Date now = services_.clock();
  challenge_ = PairingChallenge::generate({.sessionID = randomUuid(),
                                           .helperIdentity = services_.identity,
                                           .deviceIdentity = waiting.hello.deviceIdentity,
                                           .expiresAt = dateAfter(now, sessionChallengeLifetime)});
  verifier_.emplace(*challenge_, PairingRole::helper);
  authorise(*challenge_, now);
  services_.send({*challenge_});
}

void HelperServiceSession::greet(const PairingHello& hello, bool pairingEnabled, Date now) {
  if (std::exchange(greeted_, true)) reject(HelperServiceFailure::invalidRequest, "a second hello");
  if (!pairingEnabled) reject(HelperServiceFailure::pairingClosed, "pairing is not open");

  challenge_ = PairingChallenge::generate({.sessionID = randomUuid(),
                                           .helperIdentity = services_.identity,
                                           .deviceIdentity = hello.deviceIdentity,
                                           .expiresAt = dateAfter(now, pairingChallengeLifetime)});
  verifier_.emplace(*challenge_, PairingRole::helper);
  services_.send({*challenge_});
  if (!closed_) services_.prompt(*challenge_);
}

void HelperServiceSession::greet(const HelperInvitationHello& hello, Date now,
                                 Uptime monotonicNow) {
  if (greeted_) {
    // A device that missed the answer asks again, and must get the very same challenge.
    if (invitationHello_ == hello && hasPendingInvitation()) {
      services_.send({*invitationChallenge_});
      return;
    }
    reject(HelperServiceFailure::invalidRequest, "a second hello");
  }
  greeted_ = true;
  auto answer = rejectingFailures(HelperServiceFailure::invalidRequest, [&] {
    return services_.invitationClaim(hello, services_.connectionID, monotonicNow, now);
  });
  if (closed_) return;
  invitationHello_ = hello;
  invitationChallenge_ = std::move(answer);
  verifier_.emplace(invitationChallenge_->challenge(), PairingRole::helper);
  services_.send({*invitationChallenge_});
  if (!closed_) services_.prompt(invitationChallenge_->challenge());
}

template <class Value>
void HelperServiceSession::readKeyring(
    std::function<Value()> read,
    std::function<void(HelperServiceSession&, const KeyringAnswer<Value>&)> then) {
  auto answer = [queue = services_.ownerQueue, weak = weak_from_this(),
                 then = std::move(then)](KeyringAnswer<Value> found) {
    queue->post([weak, then, found = std::move(found)] {
      if (const auto session = weak.lock()) then(*session, found);
    });
  };
  auto ask = [read = std::move(read), answer] {
    KeyringAnswer<Value> found;
    try {
      found.value = read();
    } catch (...) {
      found.failure = std::current_exception();
    }
    answer(std::move(found));
  };
  if (services_.keyringWork(std::move(ask))) return;
  // Answered as a read that failed, and later, as any answer is.
  answer(
      {.failure = std::make_exception_ptr(std::runtime_error("the keyring has too much to do"))});
}

void HelperServiceSession::askKeyring(const HelperIdentity& device, std::uint64_t check) {
  readKeyring<bool>([isPaired = services_.isPaired, device] { return isPaired(device); },
                    [check](HelperServiceSession& session, const PairingAnswer& answer) {
                      session.checked(check, answer);
                    });
}

void HelperServiceSession::checked(std::uint64_t check, const PairingAnswer& answer) {
  if (waitingHello_ && waitingHello_->check == check)
    return answerLater([&] { greeted(*std::exchange(waitingHello_, std::nullopt), answer); });
  guarded([&] {
    for (auto& arrival : line_)
      if (arrival.check == check) arrival.answer = answer;
    serveInOrder();
  });
}

void HelperServiceSession::serve(Arrival& request, Date now) {
  // The signature was verified as it came: a device that signed it holds the key it names.
  if (!request.refusal) peerVerified_ = true;
  // Paired first, then verified, as a refusal has always been decided.
  if (request.answer->failure)
    rejectingFailures(HelperServiceFailure::invalidRequest,
                      [&] { std::rethrow_exception(request.answer->failure); });
  if (!request.answer->value)
    reject(HelperServiceFailure::pairingRequired, "the device is no longer paired");
  if (request.refusal) std::rethrow_exception(request.refusal);
  requireUnexpired(now);

  auto outcome = handler_->serve(std::get<SignedHelperMessage>(request.envelope.value), now,
                                 std::move(request.ahead));
  if (closed_) return;
  std::visit(Overloaded{
                 [&](HelperAuthorizedSessionHandler::Served& served) {
                   if (served.wasHealth && lease_) armWatchdog();
                   sendSigned(std::move(served.reply));
                   answered();
                 },
                 [&](HelperAuthorizedSessionHandler::StreamAsked& asked) {
                   requestStream(std::move(asked));
                 },
                 [&](HelperAuthorizedSessionHandler::TextAsked& asked) {
                   type(std::move(asked.text), asked.requestID);
                 },
                 [&](HelperAuthorizedSessionHandler::ReceiptAsked& asked) {
                   lookUpReceipt(std::move(asked));
                 },
             },
             outcome);
}

void HelperServiceSession::type(std::string text, const Uuid& requestID) {
  MainQueue* queue = services_.ownerQueue;
  auto typeIt = [injector = services_.injector, text = std::move(text), queue,
                 weak = weak_from_this(), requestID] {
    std::optional<MacTextInjectionError> failure;
    try {
      injector->inject(text);
    } catch (const Error<MacTextInjectionError>& error) {
      failure = error.code();
    } catch (const std::exception&) {
      failure = MacTextInjectionError::injectionFailed;
    }
    queue->post([weak, requestID, failure] {
      if (const auto session = weak.lock()) session->typed(requestID, failure);
    });
  };
  if (!services_.typingWork(std::move(typeIt)))
    typed(requestID, MacTextInjectionError::injectionFailed);
}

void HelperServiceSession::typed(const Uuid& requestID,
                                 std::optional<MacTextInjectionError> failure) {
  answerLater([&] { sendSigned(handler_->typed(requestID, failure)); });
}

void HelperServiceSession::lookUpReceipt(HelperAuthorizedSessionHandler::ReceiptAsked asked) {
  readKeyring<std::optional<HelperInvitationBinding>>(
      [lookup = services_.receiptLookup, device = handler_->peer(), query = asked.query] {
        return lookup(query, device);
      },
      [requestID = asked.requestID](HelperServiceSession& session, const ReceiptAnswer& answer) {
        session.receiptFound(requestID, answer);
      });
}

void HelperServiceSession::receiptFound(const Uuid& requestID, const ReceiptAnswer& answer) {
  answerLater([&] {
    const auto receipt = rejectingFailures(HelperServiceFailure::invalidRequest, [&] {
      if (answer.failure) std::rethrow_exception(answer.failure);
      return answer.value;
    });
    sendSigned(handler_->receipt(requestID, receipt));
  });
}

void HelperServiceSession::confirm(const SignedHelperMessage& message, Date now,
                                   Uptime monotonicNow) {
  if (!verifier_) reject(HelperServiceFailure::pairingRequired, "a signed message before a hello");
  rejectingFailures(HelperServiceFailure::invalidRequest, [&] { verifier_->verify(message, now); });
  peerVerified_ = true;
  if (message.messageType != HelperMessageType::pairingConfirm)
    reject(HelperServiceFailure::pairingRequired, "a request before the pairing is complete");
  if (confirmationRequestID_) reject(HelperServiceFailure::invalidRequest, "a second confirmation");
  if (invitationChallenge_) {
    const auto binding = rejectingFailures(HelperServiceFailure::invalidRequest, [&] {
      return HelperInvitationRecovery::decode(message.payload);
    });
    if (binding != invitationChallenge_->binding())
      reject(HelperServiceFailure::invalidRequest, "the confirmation names another invitation");
  }
  // Answered by the acknowledgement, once the owner has approved and the device is stored.
  confirmationRequestID_ = message.requestID;
  if (approved_) completePairing(monotonicNow);
}

void HelperServiceSession::approve(bool decision, Date now, Uptime monotonicNow) {
  if (closed_ || handler_ || !verifier_ || now >= sessionChallenge().expiresAt()) return;
  const auto self = shared_from_this();
  if (!decision) {
    logger.notice("The user declined a pairing");
    fail(HelperServiceFailure::pairingDenied);
    return;
  }
  approved_ = true;
  if (!confirmationRequestID_) return;
  try {
    completePairing(monotonicNow);
  } catch (const HelperSessionRejection& rejection) {
    endWith(rejection);
  } catch (const std::exception& error) {
    endWith(HelperSessionRejection(HelperServiceFailure::storageUnavailable, error.what()));
  }
}

void HelperServiceSession::completePairing(Uptime monotonicNow) {
  if (std::exchange(saving_, true)) return;
  const HelperIdentity device = sessionChallenge().deviceIdentity();
  auto saved = [weak = weak_from_this(), monotonicNow](std::exception_ptr failure) {
    if (const auto session = weak.lock()) session->pairingSaved(failure, monotonicNow);
  };
  if (!invitationChallenge_) return services_.savePair(device, std::move(saved));
  // One clock reading for the check and the commit, so that the claim cannot lapse between them.
  const auto validated = rejectingFailures(HelperServiceFailure::storageUnavailable, [&] {
    return services_.invitationValidate(invitationChallenge_->challenge().sessionID(),
                                        services_.connectionID, monotonicNow);
  });
  if (closed_) return;
  services_.savePairWithReceipt(device, validated, std::move(saved));
}

void HelperServiceSession::pairingSaved(std::exception_ptr failure, Uptime monotonicNow) {
  answerLater([&] {
    Bytes acknowledgement;
    rejectingFailures(HelperServiceFailure::storageUnavailable, [&] {
      if (failure) std::rethrow_exception(failure);
      if (!invitationChallenge_ || closed_) return;
      const Uuid commitID = invitationChallenge_->challenge().sessionID();
      acknowledgement =
          HelperInvitationRecovery::encode(services_.invitationCommit(commitID, monotonicNow));
      challenge_ = invitationChallenge_->challenge();
    });
    if (closed_) return;
    logger.notice("Paired a device");
    authorise(*challenge_, services_.clock());
    sendSigned(signer_->sign(*confirmationRequestID_, HelperMessageType::ack, acknowledgement));
  });
}

void HelperServiceSession::authorise(const PairingChallenge& session, Date now) {
  signer_.emplace(session, services_.key);
  // Moved, never copied: a copy would accept every message once more.
  handler_ = std::make_unique<HelperAuthorizedSessionHandler>(std::move(*verifier_), session,
                                                              services_, *signer_, health_);
  verifier_.reset();
  // What came meanwhile is verified now, in the order it came.
  for (auto& arrival : line_) prepare(arrival, now);
}

void HelperServiceSession::requestStream(HelperAuthorizedSessionHandler::StreamAsked asked) {
  if (!services_.streamFactory) reject(HelperServiceFailure::invalidRequest, "streams are off");
  const std::uint64_t generation = ++streamGeneration_;
  HelperVideoStreamSetup setup{
      .request = std::move(asked.request), .requestID = asked.requestID, .control = *challenge_};
  // A stream that ended, by itself or by the watchdog, holds its slot until its stop is done.
  stopStream();
  if (stopsUnderway_ > 0) {
    deferredStart_.emplace(generation, std::move(setup));
    return;
  }
  startStream(generation, std::move(setup));
}

void HelperServiceSession::startStream(std::uint64_t generation, HelperVideoStreamSetup setup) {
  if (closed_ || generation != streamGeneration_) return;
  MainQueue* queue = services_.ownerQueue;
  const Uuid requestID = setup.requestID;
  (*services_.streamFactory)(std::move(setup), [weak = weak_from_this(), queue, generation,
                                                requestID](HelperVideoStreamOutcome outcome) {
    queue->post([weak, generation, requestID, outcome = std::move(outcome)] {
      if (const auto session = weak.lock())
        session->streamMade(generation, requestID, outcome);
      else
        endOrphan(outcome);
    });
  });
}

void HelperServiceSession::streamMade(std::uint64_t generation, const Uuid& requestID,
                                      const HelperVideoStreamOutcome& outcome) {
  if (closed_ || generation != streamGeneration_) {
    endOrphan(outcome);
    return;
  }
  answerLater([&] {
    lease_ =
        rejectingFailures(HelperServiceFailure::invalidRequest, [&] { return outcome.lease(); });
    sendSigned(signer_->sign(requestID, HelperMessageType::videoStreamOffer,
                             json::encode(lease_->offer())));
    armWatchdog();
    MainQueue* queue = services_.ownerQueue;
    lease_->whenEnded([weak = weak_from_this(), queue, generation] {
      queue->post([weak, generation] {
        if (const auto session = weak.lock()) session->streamEnded(generation);
      });
    });
  });
}

void HelperServiceSession::streamEnded(std::uint64_t generation) {
  // A later stream of this session is not the one that ended.
  if (closed_ || generation != streamGeneration_ || !lease_) return;
  logger.notice("The stream has ended; giving the screen back");
  stopStream();
}

void HelperServiceSession::armWatchdog() {
  watchdog_ = services_.ownerQueue->after(streamWatchdog, [this] {
    logger.notice("Ending a stream that no health request has kept alive");
    endStream();
  });
}

void HelperServiceSession::stopStream() {
  watchdog_.reset();
  const auto lease = std::exchange(lease_, std::nullopt);
  if (!lease) return;
  lease->cancel();
  ++stopsUnderway_;
  MainQueue* queue = services_.ownerQueue;
  // The stop goes on by itself, also when this session is gone.
  lease->stop([weak = weak_from_this(), queue] {
    queue->post([weak] {
      if (const auto session = weak.lock()) session->streamStopped();
    });
  });
}

void HelperServiceSession::streamStopped() {
  if (--stopsUnderway_ > 0) return;
  if (auto deferred = std::exchange(deferredStart_, std::nullopt))
    startStream(deferred->generation, std::move(deferred->setup));
}

void HelperServiceSession::endStream() {
  ++streamGeneration_;
  deferredStart_.reset();
  stopStream();
}

void HelperServiceSession::sendSigned(SignedHelperMessage message) {
  if (closed_) return;
  // A reply made after the session's end would be refused by the device anyway.
  requireUnexpired(services_.clock());
  services_.send({std::move(message)});
}

void HelperServiceSession::endWith(const HelperSessionRejection& rejection) {
  if (closed_) return;
  logger.notice("Session rejected: {}", rejection.what());
  fail(rejection.failure);
}

void HelperServiceSession::tearDown(std::optional<HelperServiceFailure> why) {
  closed_ = true;
  if (std::exchange(tornDown_, true)) return;
  if (invitationChallenge_ && !handler_) services_.invitationCancel(services_.connectionID);
  invitationHello_.reset();
  waitingHello_.reset();
  line_.clear();
  answering_ = false;
  endStream();
  services_.stopVideo();
  // Only for a device that proved its key: naming one is not enough to touch its offer.
  if (why == HelperServiceFailure::pairingRequired && peerVerified_ && challenge_)
    services_.fileOutbox->clearIfRecipient(challenge_->deviceIdentity(),
                                           transferMessage("设备配对已撤销，待发送文件已清理"));
  services_.fileReceiver->cancel();
  if (challenge_) services_.fileOutbox->disconnect(challenge_->sessionID());
}

void HelperServiceSession::fail(HelperServiceFailure failure) {
  if (closed_) return;
  const auto self = shared_from_this();
  tearDown(failure);
  services_.send({failure});
  services_.close();
}

void HelperServiceSession::disconnect() {
  if (tornDown_) {
    closed_ = true;
    return;
  }
  tearDown(std::nullopt);
}

bool HelperServiceSession::revokePairing(const Uuid& deviceID) {
  if (closed_ || peerID() != deviceID) return false;
  fail(HelperServiceFailure::pairingRequired);
  return true;
}

void HelperServiceSession::cancelInvitation() {
  if (!hasPendingInvitation()) return;
  const auto self = shared_from_this();
  disconnect();
  services_.close();
}

void HelperServiceSession::expireFileTransfer(Date now) {
  if (!closed_) services_.fileReceiver->expire(now);
}

}  // namespace zavo
