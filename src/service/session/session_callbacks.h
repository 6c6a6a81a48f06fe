// What a control session is given by the application: its identity, the services it may use, and
// the callbacks through which it reaches back. Every callback is called on the main queue, and
// every one of them may end the session that calls it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/control/envelope.h"
#include "core/pairing/invitation_handshake.h"
#include "core/requests/canvas.h"
#include "core/requests/display.h"
#include "core/requests/poll_video.h"
#include "platform/main_queue.h"
#include "platform/text_injector.h"
#include "service/files/file_outbox.h"
#include "service/files/file_receiver.h"
#include "service/streaming/stream_lease.h"

namespace zavo {

struct HelperServiceSessionCallbacks {
  HelperIdentity identity;
  Ed25519PrivateKey key;

  // Whether the exact identity is paired now. Throws when it cannot tell, which refuses. Called on
  // the threads of `keyringWork`, never on the main queue.
  std::function<bool(const HelperIdentity&)> isPaired;
  // Where work that blocks goes, so that the main queue never waits for it: each check of a
  // pairing to `keyringWork`, and typing to `typingWork`, which types one text at a time in the
  // order they came. Each answers false, and runs nothing, when it has no room.
  std::function<bool(std::function<void()>)> keyringWork;
  std::function<bool(std::function<void()>)> typingWork;
  // Stores a device paired by display code, which may wait for the keyring, and then calls the
  // last argument on the main queue, at once or later, with nothing or with what failed: an
  // `Error<HelperServiceFailure>` is the answer; any other error is `storageUnavailable`.
  using Saved = std::function<void(std::exception_ptr failure)>;
  std::function<void(const HelperIdentity&, Saved)> savePair;
  std::function<HelperAccessibilityPermission()> permission;
  std::shared_ptr<MacTextInjector> injector;
  std::string serviceVersion;

  std::function<void(HelperTransportEnvelope)> send;
  // One envelope that came has been answered: the connection reads no further while too many wait.
  std::function<void()> answered;
  // Ends the connection once what was sent has been written.
  std::function<void()> close;
  // The time, by which what waited for its turn is judged and signed.
  std::function<Date()> clock;
  // A pairing or invitation challenge has gone out, for the user to approve.
  std::function<void(const PairingChallenge&)> prompt;

  std::unique_ptr<HelperFileReceiver> fileReceiver;
  // Shared by every session; outlives them.
  HelperFileOutbox* fileOutbox = nullptr;

  std::function<HelperVideoResponse(const HelperVideoRequest&)> video;
  std::function<HelperDisplayResponse(const HelperDisplayRequest&)> display;
  std::function<HelperCanvasResponse(const HelperCanvasRequest&, const HelperIdentity&)> canvas;
  // Ends this session's poll-mode preview.
  std::function<void()> stopVideo;

  MainQueue* ownerQueue = nullptr;
  // Absent where the helper cannot stream.
  std::optional<HelperVideoStreamFactory> streamFactory;
  Uuid connectionID;

  // Stores a device paired by invitation with its receipt; answers as `savePair` does.
  std::function<void(const HelperIdentity&, const HelperInvitationBinding&, Saved)>
      savePairWithReceipt;
  // The stored receipt that answers the query of this device, if any. Called on the threads of
  // `keyringWork`, as `isPaired` is.
  std::function<std::optional<HelperInvitationBinding>(const HelperInvitationBinding&,
                                                       const HelperIdentity&)>
      receiptLookup;
  std::function<HelperInvitationChallenge(const HelperInvitationHello&, Uuid connectionID,
                                          Uptime monotonicNow, Date now)>
      invitationClaim;
  std::function<HelperInvitationBinding(Uuid commitID, Uuid connectionID, Uptime monotonicNow)>
      invitationValidate;
  std::function<HelperInvitationBinding(Uuid commitID, Uptime monotonicNow)> invitationCommit;
  // The invitation that this connection claimed ends without a pairing.
  std::function<void(Uuid connectionID)> invitationCancel;

  std::optional<std::string> tailscaleAddress;
  // A paired device proved itself with a health request.
  std::function<void(const HelperIdentity&, Date)> healthVerified;
};

}  // namespace zavo
