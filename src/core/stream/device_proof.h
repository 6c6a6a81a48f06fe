// The device's side of a stream's negotiation: accepting the helper's signed offer over the control
// session, and proving itself on the stream connection that the offer leads to.
#pragma once

#include "core/stream/video_stream_challenge.h"
#include "core/wire/pairing_verifier.h"

namespace zavo {

struct AuthenticatedVideoStreamOffer {
  static constexpr std::size_t maximumPayloadByteCount = 2048;
  static constexpr Seconds allowedClockSkew = 5s;

  VideoStreamOffer value;
  // The device's `videoStreamRequest` that the offer answers.
  Uuid requestID;
  Uuid controlSessionID;
  HelperIdentity helperIdentity;
  HelperIdentity deviceIdentity;

  // Checks the helper's signed offer with the control session's verifier, which consumes its
  // counter. Throws `VideoStreamNegotiationError` or the verifier's `HelperProtocolError`.
  static AuthenticatedVideoStreamOffer verify(const SignedHelperMessage& message,
                                              const Uuid& requestID,
                                              const VideoStreamRequest& expectedRequest,
                                              const HelperIdentity& pinnedHelper,
                                              PairingVerifier& verifier, Date now);
};

namespace VideoStreamDeviceProof {

// The signed proof that answers `challenge`, once the server's certificate, the device key and
// the challenge have been found to belong to `offer`. Throws `VideoStreamProofError` or the
// `HelperProtocolError` of the challenge's signature.
SignedHelperMessage respond(const SignedHelperMessage& challenge,
                            const AuthenticatedVideoStreamOffer& offer,
                            ByteView tlsPeerCertificateDER,
                            const Ed25519PrivateKey& devicePrivateKey, Date now);

}  // namespace VideoStreamDeviceProof

}  // namespace zavo
