// The TLS server of one screen stream: a fresh self-signed certificate, a listening socket on an
// ephemeral port of the control connection's own address and interface, one thread, and the
// admission of the one connection it serves. It stops itself when nobody connects within 20 s, at
// the control session's expiry, and when its connection ends.
//
// Any thread. It keeps itself alive until its thread has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/file_descriptor.h"
#include "core/wire/pairing_challenge.h"
#include "crypto/ed25519.h"
#include "platform/network_interfaces.h"
#include "service/streaming/admission.h"
#include "service/streaming/media_source.h"
#include "service/streaming/server_error.h"
#include "service/transport/lan_interface_catalog.h"

namespace zavo {

class VideoStreamTLSServer : public std::enable_shared_from_this<VideoStreamTLSServer> {
 public:
  static constexpr int backlog = 4;
  static constexpr Seconds offerLifetime = 20s;
  static constexpr Seconds unclaimedLifetime = 20s;
  static constexpr Seconds shortestSessionLeft = 2s;
  static constexpr const char* certificateName = "Tessavar temporary video session";

  struct Parameters {
    // The local address of the control connection.
    std::string host;
    VideoStreamRequest request;
    Uuid requestID;
    PairingChallenge control;
    Ed25519PrivateKey helperKey;
    std::uint64_t generation = 0;
    VideoStreamAdmission::IsPaired isPaired;
    // When the control connection came over the LAN listener.
    std::optional<HelperLANInterfaceAddress> lanInterface;
  };

  struct Environment {
    const NetworkInterfaces& interfaces;
    // Makes the source of the admitted connection; any thread.
    VideoStreamMediaSourceFactory source;
  };

  // Throws `VideoStreamServerError`, `HelperLANInterfaceError`, the offer's or the admission's
  // error, or `CryptoError`.
  static std::shared_ptr<VideoStreamTLSServer> start(Parameters parameters,
                                                     const Environment& environment);

  // A listening socket of the address and interface, and its port. Throws `invalidAddress`,
  // `socketFailure` or `HelperLANInterfaceError`.
  static std::pair<FileDescriptor, std::uint16_t> bindSocket(
      const std::string& host, const std::optional<HelperLANInterfaceAddress>& lanInterface,
      const NetworkInterfaces& interfaces);

  ~VideoStreamTLSServer();

  const VideoStreamOffer& offer() const { return offer_; }

  // Ends the stream and begins the stop.
  void cancel();
  // Ends the stream, and calls `done` once the server's thread has ended: on that thread as its
  // last act, or at once when it has already ended.
  void stop(std::function<void()> done = [] {});
  // Calls `ended` on whichever thread ends the stream, or at once when it has ended.
  void onEnded(std::function<void()> ended);

  struct Internals;

 private:
  VideoStreamTLSServer(VideoStreamOffer offer, std::shared_ptr<Internals> internals);
  void finished();

  const VideoStreamOffer offer_;
  const std::shared_ptr<Internals> internals_;
};

}  // namespace zavo
