// A blocking socket, with TLS or without, that will send anything and can stop at any point.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "base/file_descriptor.h"
#include "base/socket_address.h"
#include "service/transport/frame_codec.h"
#include "service/trust/tls_identity.h"

struct ssl_st;

namespace zavo {

class RawPeer {
 public:
  enum class Ending {
    // A TLS close alert or, without TLS, the end of the stream.
    orderly,
    abrupt,
    // Nothing happened for a very long time.
    none,
  };
  enum class TLSVersion : std::uint16_t { v12 = 0x0303, v13 = 0x0304 };

  // Not yet connected.
  RawPeer();
  // The next connection of a listening socket.
  static RawPeer acceptedFrom(int listener);

  // Before connecting: a peer that reads slowly, or not at all, then holds little in its kernel.
  void shrinkReceiveBuffer();
  [[nodiscard]] bool connect(std::uint16_t port, std::string_view host = "127.0.0.1");
  // Trusts any certificate.
  [[nodiscard]] bool startTLS(TLSVersion highest = TLSVersion::v13);
  bool serveTLS(const HelperControlTLSIdentity& identity, TLSVersion highest = TLSVersion::v13);
  // The first flight of a handshake.
  static Bytes clientHello();

  // Up to 16 KiB make one TLS record.
  bool send(ByteView bytes);
  void endOutput();
  // Closes with a reset.
  void abort();

  // Nothing once the connection has ended.
  std::optional<HelperTransportEnvelope> receive();
  // The next frame's payload as it came, for a peer that only passes it on.
  std::optional<Bytes> receivePayload();
  // Discards all that still comes.
  Ending awaitEnd();

 private:
  explicit RawPeer(FileDescriptor socket);
  bool readMore();

  FileDescriptor socket_;
  std::shared_ptr<ssl_st> tls_;
  HelperTransportFrameDecoder decoder_;
  std::deque<Bytes> payloads_;
  Ending ending_ = Ending::none;
  bool discarding_ = false;
};

}  // namespace zavo
