// One control connection's session: the hello, pairing by display code or by invitation, resuming
// as a paired device, the signed requests that follow, and the one screen stream it may hold.
// Created by the application on a connection's first envelope. Main thread.
//
// A hello proves nothing, so nothing that others share changes before a signed message of the
// device has been verified. Every check of a pairing reads the keyring off the main queue.
//
// Envelopes are answered in the order they came: each is judged only once the one before it has
// been answered, however long that takes (a text being typed, the owner's approval, a stream being
// made), and with the time at which it is judged. Meanwhile the signed requests of an authorised
// session are verified, have their checks asked and are made ready as far as that has no effect.
// The connection is told of every answer, and reads no further while too many wait. A refusal
// sends a `failure` envelope and closes the connection; after that the session sends nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "service/session/authorized_handler.h"
#include "service/session/health_reporter.h"
#include "service/session/session_callbacks.h"
#include "service/session/session_rejection.h"
#include "service/session/session_signer.h"

namespace zavo {

class HelperServiceSession : public std::enable_shared_from_this<HelperServiceSession> {
 public:
  static constexpr Seconds pairingChallengeLifetime = 180s;
  static constexpr Seconds sessionChallengeLifetime = 1'800s;
  // A stream that no health request has vouched for lately is ended.
  static constexpr Seconds streamWatchdog = 90s;

  static std::shared_ptr<HelperServiceSession> make(HelperServiceSessionCallbacks callbacks);
  ~HelperServiceSession();
  HelperServiceSession(const HelperServiceSession&) = delete;
  HelperServiceSession& operator=(const HelperServiceSession&) = delete;

  // Does nothing once the session is closed.
  void receive(const HelperTransportEnvelope& envelope, bool pairingEnabled, Date now,
               Uptime monotonicNow);
  // The user's answer to the pairing request. Pairing completes once this and the device's signed
  // confirmation are both in, in either order.
  void approve(bool decision, Date now, Uptime monotonicNow);

  // The connection has ended. Twice is the same as once.
  void disconnect();
  // Ends the session with `failure`, told to the device, and closes the connection.
  void fail(HelperServiceFailure failure);
  // Whether it ended the session, because its device is `deviceID`.
  [[nodiscard]] bool revokePairing(const Uuid& deviceID);
  // Ends a session that is waiting on an invitation.
  void cancelInvitation();
  void expireFileTransfer(Date now);

  bool closed() const { return closed_; }
  bool hasPendingInvitation() const { return !closed_ && invitationChallenge_ && !handler_; }
  bool hasAuthenticatedSession() const { return !closed_ && handler_ != nullptr; }
  std::optional<Uuid> peerID() const;
  const std::optional<PairingChallenge>& challenge() const { return challenge_; }
  const std::optional<HelperInvitationChallenge>& invitationChallenge() const {
    return invitationChallenge_;
  }
  bool holdsStream() const { return lease_.has_value(); }

 private:
  explicit HelperServiceSession(HelperServiceSessionCallbacks callbacks);

  // What a read of the keyring found, or why it could not tell.
  template <class Value>
  struct KeyringAnswer {
    Value value{};
    std::exception_ptr failure;
  };
  // Whether the device is paired.
  using PairingAnswer = KeyringAnswer<bool>;
  // The stored receipt that matches, if any.
  using ReceiptAnswer = KeyringAnswer<std::optional<HelperInvitationBinding>>;
  // Runs `read` on the keyring's threads and hands its answer to `then` on the main queue, always
  // later and only while the session is there.
  template <class Value>
  void readKeyring(std::function<Value()> read,
                   std::function<void(HelperServiceSession&, const KeyringAnswer<Value>&)> then);

  // An envelope that has come and waits for its turn. A signed request of an authorised session
  // also has its check of the pairing asked, and its own verification done, as it comes.
  struct Arrival {
    HelperTransportEnvelope envelope;
    bool pairingEnabled = false;
    // Zero until its check is asked.
    std::uint64_t check = 0;
    std::optional<PairingAnswer> answer;
    std::exception_ptr refusal;
    HelperAuthorizedSessionHandler::Ahead ahead;
  };
  // Verifies a signed request of an authorised session and asks for its check.
  void prepare(Arrival& arrival, Date now);
  // Judges what is next in line, one envelope at a time, until one waits for its answer or its
  // check. The one place that decides the order of answers.
  void serveInOrder(Date now, Uptime monotonicNow);
  void serveInOrder() { serveInOrder(services_.clock(), services_.ownerQueue->now()); }
  void judge(Arrival arrival, Date now, Uptime monotonicNow);
  // The envelope being judged has its answer; the connection may read on.
  void answered();
  // An answer that came later, from off the main queue: sent, and what waits is judged.
  void answerLater(auto&& step);
  // Runs a step that may refuse, ending the session with the refusal.
  void guarded(auto&& step);
  // Refuses once the session's challenge has expired: nothing is judged or signed after that.
  void requireUnexpired(Date now) const;

  void greet(const SessionHello& hello);
  void greet(const PairingHello& hello, bool pairingEnabled, Date now);
  void greet(const HelperInvitationHello& hello, Date now, Uptime monotonicNow);
  void serve(Arrival& request, Date now);

  struct WaitingHello {
    std::uint64_t check = 0;
    SessionHello hello;
  };
  void greeted(const WaitingHello& waiting, const PairingAnswer& answer);
  // Asks whether the device is paired; the answer comes back through `checked`.
  void askKeyring(const HelperIdentity& device, std::uint64_t check);
  void checked(std::uint64_t check, const PairingAnswer& answer);
  void type(std::string text, const Uuid& requestID);
  void typed(const Uuid& requestID, std::optional<MacTextInjectionError> failure);
  void lookUpReceipt(HelperAuthorizedSessionHandler::ReceiptAsked asked);
  void receiptFound(const Uuid& requestID, const ReceiptAnswer& answer);
  void confirm(const SignedHelperMessage& message, Date now, Uptime monotonicNow);
  // Stores the device, and once it is stored acknowledges the confirmation.
  void completePairing(Uptime monotonicNow);
  void pairingSaved(std::exception_ptr failure, Uptime monotonicNow);
  void authorise(const PairingChallenge& session, Date now);

  void requestStream(HelperAuthorizedSessionHandler::StreamAsked asked);
  void startStream(std::uint64_t generation, HelperVideoStreamSetup setup);
  void streamMade(std::uint64_t generation, const Uuid& requestID,
                  const HelperVideoStreamOutcome& outcome);
  void streamEnded(std::uint64_t generation);
  void armWatchdog();
  // Gives the held stream back; a stream asked for meanwhile starts once that stop is done.
  void stopStream();
  void streamStopped();
  void endStream();

  void sendSigned(SignedHelperMessage message);
  void endWith(const HelperSessionRejection& rejection);
  // `why` is absent when the connection simply ended.
  void tearDown(std::optional<HelperServiceFailure> why);
  const PairingChallenge& sessionChallenge() const;

  HelperServiceSessionCallbacks services_;
  HelperHealthReporter health_;
  bool closed_ = false;
  bool tornDown_ = false;
  bool greeted_ = false;
  // The device has signed something that was verified, so it holds the key it names.
  bool peerVerified_ = false;

  std::optional<PairingChallenge> challenge_;
  std::optional<HelperInvitationHello> invitationHello_;
  std::optional<HelperInvitationChallenge> invitationChallenge_;
  // Until the session is authorised; then the handler's.
  std::optional<PairingVerifier> verifier_;
  std::optional<HelperSessionSigner> signer_;
  std::optional<Uuid> confirmationRequestID_;
  bool approved_ = false;
  // The device is being stored; the acknowledgement waits for it.
  bool saving_ = false;
  std::unique_ptr<HelperAuthorizedSessionHandler> handler_;

  std::uint64_t lastCheck_ = 0;
  // The check of a session hello, until its answer.
  std::optional<WaitingHello> waitingHello_;
  // In the order they came. The connection bounds them, by reading no further while too many of
  // its envelopes wait.
  std::deque<Arrival> line_;
  // The envelope taken out of the line has not been answered yet, so what came after it waits.
  bool answering_ = false;
  bool servingInOrder_ = false;

  std::optional<HelperVideoStreamLease> lease_;
  // Tells a stream that arrives after its request was overtaken from the one that is wanted.
  std::uint64_t streamGeneration_ = 0;
  // Stops of this session's streams that have not finished: the coordinator's slot and the
  // screen are still taken until they have.
  int stopsUnderway_ = 0;
  struct DeferredStart {
    std::uint64_t generation;
    HelperVideoStreamSetup setup;
  };
  std::optional<DeferredStart> deferredStart_;
  MainQueue::Subscription watchdog_;
};

}  // namespace zavo
