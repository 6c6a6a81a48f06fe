// A session with an application around it that writes down what it is asked, and the device at
// the other end of its connection.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "core/pairing/invitation_coordinator.h"
#include "service/session/service_session.h"
#include "support/device.h"
#include "support/manual_queue.h"
#include "support/samples.h"
#include "support/temporary_folder.h"

namespace zavo {

struct FakeInjector final : MacTextInjector {
  HelperAccessibilityPermission granted = HelperAccessibilityPermission::granted;
  std::optional<MacTextInjectionError> failure;
  std::vector<std::string> typed;

  HelperAccessibilityPermission permission() const override { return granted; }
  void inject(std::string_view text) override {
    if (failure) throwError(*failure);
    typed.emplace_back(text);
  }
};

// Streams that start only when a test completes them, and stop only when it says so.
struct FakeStreams {
  struct Call {
    HelperVideoStreamSetup setup;
    HelperVideoStreamCompletion completion;
  };

  HelperVideoStreamLease lease(const VideoStreamRequest& request);
  void succeed(std::size_t call = 0);
  void finishStops();
  // The runs of the streams handed out end by themselves, as when the phone goes away.
  void endRuns();

  std::vector<Call> calls;
  int cancels = 0;
  int stops = 0;
  std::vector<std::function<void()>> pendingStops;
  std::vector<std::function<void()>> watchers;
};

VideoStreamRequest streamRequest();

struct SessionRig {
  SessionRig();

  HelperServiceSessionCallbacks callbacks();
  void start();
  void deliver(HelperTransportEnvelope envelope, bool pairingEnabled = false);
  void deliver(const SignedHelperMessage& message) { deliver(HelperTransportEnvelope{message}); }

  // The device greets as a paired device and takes the challenge it gets.
  void resume();
  // The device asks to be paired and takes the challenge.
  void pairingHello();

  // What the helper sent last, which the test expects to be of this kind.
  const SignedHelperMessage& lastSigned() const;
  std::optional<HelperServiceFailure> lastFailure() const;
  // The last signed reply, verified as the device would.
  SignedHelperMessage verifiedReply();

  ManualQueue queue;
  // The wall clock, which moves with the queue's.
  Date clock() const { return dateAfter(sample::now, queue.now() - started); }
  const Uptime started = queue.now();
  Device device;
  std::set<HelperIdentity> paired{sample::device()};
  bool pairedLookupFails = false;
  // Checks of a pairing, and texts to type, that wait until the test runs them; otherwise they
  // run at once.
  bool holdKeyring = false;
  std::deque<std::function<void()>> heldKeyring;
  bool holdTyping = false;
  std::deque<std::function<void()>> heldTyping;
  // Runs one held piece of work, the oldest unless told otherwise, and what it posted.
  void runHeld(std::deque<std::function<void()>>& held, std::size_t index = 0);
  // Saves of a pairing that wait until the test runs them, as the keyring's do.
  bool holdSaves = false;
  std::deque<std::function<void()>> heldSaves;
  std::vector<HelperIdentity> saved;
  std::function<void()> saveFailure;
  std::vector<std::pair<HelperIdentity, HelperInvitationBinding>> savedWithReceipt;
  std::vector<HelperTransportEnvelope> sent;
  // Envelopes that the session said it had answered.
  int answers = 0;
  int closes = 0;
  std::vector<PairingChallenge> prompts;
  std::shared_ptr<FakeInjector> injector = std::make_shared<FakeInjector>();
  TemporaryFolder folder;
  HelperFileInbox inbox;
  HelperFileOutbox outbox;
  int videoCalls = 0;
  int displayCalls = 0;
  int canvasCalls = 0;
  int stopVideoCalls = 0;
  std::vector<std::pair<HelperIdentity, Date>> verifiedHealth;
  std::vector<Uuid> invitationCancels;
  std::optional<HelperPairingInvitationCoordinator> coordinator;
  std::optional<HelperPairingInvitation> invitation;
  FakeStreams streams;
  bool withStreams = true;
  const Uuid connectionID = sample::uuid(0xc0);
  std::shared_ptr<HelperServiceSession> session;
  std::unique_ptr<PairingVerifier> replyVerifier;
};

}  // namespace zavo
