// Decides whether the one connection of a stream server may receive the stream. The TLS layer asks
// the device for nothing, so the helper sends a signed challenge bound to the offer, the control
// session and this connection; the device answers with a proof signed by its paired key. Only the
// admitted connection gets fragment records, and only while the device is paired, the control
// session lasts and the fragments belong to the stream's generation.
//
// Any thread; its operations run one at a time.
#pragma once

#include <functional>
#include <mutex>
#include <variant>

#include "core/stream/video_fragment.h"
#include "core/stream/video_stream_challenge.h"
#include "core/wire/identity.h"
#include "core/wire/signed_message.h"

namespace zavo {

enum class VideoStreamAdmissionError {
  untrustedIdentity,
  unavailable,
  notPaired,
  wrongConnection,
  invalidProof,
  expired,
};

class VideoStreamAdmission {
 public:
  static constexpr Seconds challengeLifetime = 5s;
  static constexpr std::size_t maximumChallengeByteCount = 4096;

  using IsPaired = std::function<bool(const HelperIdentity&)>;

  struct Setup {
    VideoStreamOffer offer;
    Uuid controlSessionID;
    Date controlSessionExpiry;
    Uuid requestID;
    HelperIdentity helper;
    HelperIdentity device;
    Ed25519PrivateKey helperKey;
    IsPaired isPaired;
  };

  // Throws `untrustedIdentity` when the key is not the helper's, or the helper is the device.
  explicit VideoStreamAdmission(Setup setup);

  // Once, for the connection that completed its handshake.
  SignedHelperMessage issueChallenge(const Uuid& connectionID, Date now);
  // Once, with that connection's answer.
  void accept(const SignedHelperMessage& proof, const Uuid& connectionID, Date now);
  // The bytes of the fragment's record, for the admitted connection.
  Bytes recordForSending(const VideoFragment& fragment, const Uuid& connectionID, Date now);
  void cancel();

 private:
  struct Ready {};
  struct Pending {
    Uuid connectionID;
    Bytes nonce;
    Bytes payload;
    Date expiry;
  };
  struct Admitted {
    Uuid connectionID;
  };
  struct Closed {};

  SignedHelperMessage challengeFor(const Uuid& connectionID, Date now);

  const Setup setup_;
  std::mutex lock_;
  std::variant<Pending, Admitted, Ready, Closed> state_ = Ready{};
};

}  // namespace zavo
