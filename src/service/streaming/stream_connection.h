// The one connection of a stream server, from the TLS handshake to its close: the challenge, the
// proof, and then the send loop that turns the media source's units into fragment records, one
// record written before the next is made. Every end goes through one path, which logs one
// "stopped" event and closes the connection, the source and the admission.
//
// The server's thread only. Its coroutines own it.
#pragma once

#include <atomic>
#include <memory>

#include "core/stream/video_stream_record.h"
#include "net/asio.h"
#include "service/streaming/admission.h"
#include "service/streaming/media_source.h"
#include "service/streaming/server_run.h"

namespace zavo {

class VideoStreamConnection : public std::enable_shared_from_this<VideoStreamConnection> {
 public:
  static constexpr Seconds authenticationTimeout = 10s;
  static constexpr std::size_t maximumReadByteCount = 262'144;
  // What the kernel may hold of the stream that it has not sent yet. A write completes only below
  // it, so that for a slow device the pictures wait in the capture, where a newer one replaces the
  // one not yet encoded, rather than in a send buffer of megabytes that would show it the past for
  // as long as it reads: at 3 Mbit/s this is less than a twentieth of a second. About one TLS
  // record.
  static constexpr std::size_t largestUnsentByteCount = 16'384;
  // A record's write that takes longer than this has waited for a device that stopped reading, and
  // what was made for it meanwhile is older than it should be shown: the stream goes on from the
  // present. Thirty pictures of a 60 Hz stream, and longer than the largest record takes on a link
  // that carries a tenth of a 12 Mbit/s stream.
  static constexpr Seconds stalledWrite = 0.5s;
  // How often a source that cannot wake the send loop is asked for its next unit, and how long the
  // loop waits for one that can, before it looks again at the pairing, the session and the
  // desktop.
  static constexpr Seconds idlePoll = 5ms;
  static constexpr Seconds longestIdleWait = 100ms;
  static constexpr Seconds progressInterval = 5s;

  struct Setup {
    std::shared_ptr<VideoStreamAdmission> admission;
    std::shared_ptr<VideoStreamServerRun> run;
    VideoStreamOffer offer;
    Date expires;
    HelperIdentity device;
    VideoStreamAdmission::IsPaired isPaired;
    VideoStreamMediaSourceFactory source;
  };

  VideoStreamConnection(TLSStream stream, Setup setup);

  void start();
  // Closes the connection; the send loop ends at its next step.
  void cancel();

 private:
  Task serve();
  Task watchAuthentication();
  Task readAfterProof();

  // One read into `chunk_`; false at the end of the connection or on an error.
  asio::awaitable<std::size_t> readChunk();
  Task sendChallenge();
  asio::awaitable<SignedHelperMessage> receiveProof();
  Task streamUnits(SignedHelperMessage proof);
  Task writeRecord(const Bytes& record);

  bool isActive() const { return !cancelled_ && !inputEnded_; }
  bool mayContinue() const;
  void throwIfCancelled() const;

  Setup setup_;
  TLSStream stream_;
  const Uuid connectionID_;
  VideoStreamRecordDecoder decoder_;
  Bytes chunk_;
  asio::steady_timer authenticationTimer_;
  asio::steady_timer idleTimer_;
  bool admitted_ = false;
  bool cancelled_ = false;
  // Set by the source's thread when it has something new, before it wakes the send loop.
  std::shared_ptr<std::atomic<bool>> sourceReady_ = std::make_shared<std::atomic<bool>>(false);
  bool inputEnded_ = false;
};

}  // namespace zavo
