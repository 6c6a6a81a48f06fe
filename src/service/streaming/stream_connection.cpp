#include "service/streaming/stream_connection.h"

#include <boost/system/system_error.hpp>
#include <limits>

#include "base/log.h"
#include "crypto/random.h"
#include "service/streaming/server_error.h"

namespace zavo {
namespace {

const Logger performance("video-performance");

std::uint64_t millisecondsBetween(Uptime from, Uptime to) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()));
}

std::uint64_t elapsedMilliseconds(Uptime since) {
  return millisecondsBetween(since, currentUptime());
}

void addSaturating(std::uint64_t& counter, std::uint64_t amount) {
  counter = amount > std::numeric_limits<std::uint64_t>::max() - counter
                ? std::numeric_limits<std::uint64_t>::max()
                : counter + amount;
}

struct Counters {
  std::uint64_t unitsSent = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t writeNanoseconds = 0;
  std::uint64_t longestWriteNanoseconds = 0;
};

void logProgress(Uptime t0, const ContinuousVideoCapture::Statistics& s, const Counters& c) {
  performance.notice(
      "progress elapsed_ms={} callbacks={} cadence_rejected={} shadow_half={} oversampled={} "
      "captured={} raw_dropped={} encoded={} sent={} bytes={} queued_frames={} queued_bytes={} "
      "write_ms={} max_write_ms={}",
      elapsedMilliseconds(t0), s.completeCallbacks, s.cadenceRejected, s.shadowHalfAccepted,
      s.oversamplingEnabled ? 1 : 0, s.rawFramesSeen, s.rawFramesDropped, s.framesEncoded,
      c.unitsSent, c.bytesSent, s.bufferedFrames, s.bufferedBytes, c.writeNanoseconds / 1'000'000,
      c.longestWriteNanoseconds / 1'000'000);
}

}  // namespace

VideoStreamConnection::VideoStreamConnection(TLSStream stream, Setup setup)
    : setup_(std::move(setup)),
      stream_(std::move(stream)),
      connectionID_(randomUuid()),
      chunk_(maximumReadByteCount + 1),
      authenticationTimer_(stream_.get_executor()),
      idleTimer_(stream_.get_executor()) {}

void VideoStreamConnection::start() {
  spawn(stream_.get_executor(), shared_from_this(), &VideoStreamConnection::watchAuthentication);
  spawn(stream_.get_executor(), shared_from_this(), &VideoStreamConnection::serve);
}

void VideoStreamConnection::cancel() {
  cancelled_ = true;
  cutOff(stream_);
  authenticationTimer_.cancel();
  idleTimer_.cancel();
}

bool VideoStreamConnection::mayContinue() const {
  return isActive() && setup_.isPaired(setup_.device) && currentDate() < setup_.expires;
}

void VideoStreamConnection::throwIfCancelled() const {
  if (cancelled_) throw Cancelled();
}

Task VideoStreamConnection::watchAuthentication() {
  authenticationTimer_.expires_after(
      std::chrono::duration_cast<std::chrono::milliseconds>(authenticationTimeout));
  co_await authenticationTimer_.async_wait(withError);
  if (!admitted_ && isActive()) setup_.run->cancel();
}

asio::awaitable<std::size_t> VideoStreamConnection::readChunk() {
  auto [error, count] = co_await stream_.async_read_some(asio::buffer(chunk_), withError);
  if (error || count == 0) {
    inputEnded_ = true;
    co_return 0;
  }
  co_return count;
}

Task VideoStreamConnection::serve() {
  auto [error] = co_await stream_.async_handshake(TLSStream::server, withError);
  if (error || cancelled_) {
    setup_.run->cancel();
    co_return;
  }
  SignedHelperMessage proof;
  try {
    co_await sendChallenge();
    proof = co_await receiveProof();
  } catch (const std::exception&) {
    // Neither is answered: the connection closes, and with it the server.
    setup_.run->cancel();
    co_return;
  }
  spawn(stream_.get_executor(), shared_from_this(), &VideoStreamConnection::readAfterProof);
  co_await streamUnits(std::move(proof));
  setup_.run->cancel();
}

Task VideoStreamConnection::sendChallenge() {
  const auto message = setup_.admission->issueChallenge(connectionID_, currentDate());
  const Bytes record =
      VideoStreamRecord(VideoStreamRecord::Kind::challenge, json::encode(message)).encoded();
  co_await writeRecord(record);
}

asio::awaitable<SignedHelperMessage> VideoStreamConnection::receiveProof() {
  for (;;) {
    const std::size_t count = co_await readChunk();
    if (count == 0) throw Cancelled();
    if (count > maximumReadByteCount) throwError(VideoStreamServerError::unauthorized);
    auto records = decoder_.append(ByteView(chunk_).first(count));
    if (records.empty()) continue;
    // The proof comes alone: nothing may follow it before it has been answered.
    if (records.size() > 1 || records.front().kind() != VideoStreamRecord::Kind::proof ||
        decoder_.bufferedByteCount() != 0)
      throwError(VideoStreamServerError::unauthorized);
    co_return json::decode<SignedHelperMessage>(records.front().payload());
  }
}

Task VideoStreamConnection::readAfterProof() {
  // Anything more from the device is a violation, and its end is the stream's.
  while (isActive()) {
    const std::size_t count = co_await readChunk();
    if (count == 0) break;
    try {
      if (count > maximumReadByteCount || !decoder_.append(ByteView(chunk_).first(count)).empty())
        break;
    } catch (const std::exception&) {
      break;
    }
  }
  inputEnded_ = true;
  setup_.run->cancel();
}

Task VideoStreamConnection::writeRecord(const Bytes& record) {
  auto [error, written] = co_await asio::async_write(stream_, asio::buffer(record), withError);
  // A failed write is the connection's own fault, not one of the checks that end a stream as
  // closed, and the log tells the two apart.
  if (error) throw boost::system::system_error(error);
}

Task VideoStreamConnection::streamUnits(SignedHelperMessage proof) {
  const Uptime t0 = currentUptime();
  Counters counters;
  std::unique_ptr<VideoStreamMediaSource> source;
  std::exception_ptr ended;
  try {
    setup_.admission->accept(proof, connectionID_, currentDate());
    const Uptime proofTime = currentUptime();
    admitted_ = true;
    authenticationTimer_.cancel();
    throwIfCancelled();
    if (!setup_.isPaired(setup_.device) || currentDate() >= setup_.expires)
      throwError(VideoStreamServerError::unauthorized);
    source = setup_.source();
    // The wake-up comes through the connection's own thread, and finds the connection gone once
    // it has ended.
    const bool wakes = source->wakes(
        [ready = sourceReady_, connection = weak_from_this(), executor = stream_.get_executor()] {
          ready->store(true);
          asio::post(executor, [connection] {
            if (const auto alive = connection.lock()) alive->idleTimer_.cancel();
          });
        });
    source->start(setup_.offer.request(), setup_.offer.generation());
    performance.notice("capture-start proof_ms={} capture_ms={}",
                       millisecondsBetween(t0, proofTime), elapsedMilliseconds(proofTime));
    Uptime lastProgress = t0;
    for (;;) {
      throwIfCancelled();
      if (!mayContinue()) throwError(VideoStreamServerError::closed);
      if (currentUptime() - lastProgress >= progressInterval) {
        if (const auto statistics = source->statistics()) logProgress(t0, *statistics, counters);
        lastProgress = currentUptime();
      }
      sourceReady_->store(false);
      auto fragments = source->next();
      if (!fragments) {
        // A unit that came while the source was asked has woken nobody yet.
        if (sourceReady_->load()) continue;
        idleTimer_.expires_after(std::chrono::duration_cast<std::chrono::microseconds>(
            wakes ? longestIdleWait : idlePoll));
        co_await idleTimer_.async_wait(withError);
        continue;
      }
      if (fragments->empty()) throwError(VideoStreamServerError::closed);
      if (counters.unitsSent == 0)
        performance.notice("first-delivery elapsed_ms={}", elapsedMilliseconds(t0));
      // A unit that has begun to go out is finished, however long the device takes.
      bool stalled = false;
      for (const VideoFragment& fragment : *fragments) {
        const Bytes record =
            setup_.admission->recordForSending(fragment, connectionID_, currentDate());
        if (!mayContinue()) throwError(VideoStreamServerError::closed);
        const Uptime writeStart = currentUptime();
        co_await writeRecord(record);
        const Seconds took = currentUptime() - writeStart;
        stalled = stalled || took > stalledWrite;
        const auto nanoseconds = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
        addSaturating(counters.writeNanoseconds, nanoseconds);
        counters.longestWriteNanoseconds = std::max(counters.longestWriteNanoseconds, nanoseconds);
        addSaturating(counters.bytesSent, record.size());
      }
      if (stalled)
        source->completeAfterStall();
      else
        source->complete(true);
      addSaturating(counters.unitsSent, 1);
      if (counters.unitsSent == 1)
        performance.notice("first-write elapsed_ms={}", elapsedMilliseconds(t0));
    }
  } catch (...) {
    ended = std::current_exception();
  }
  performance.notice("stopped reason={} sent={}", streamEndReason(ended), counters.unitsSent);
  cancel();
  if (source) source->stop();
  setup_.admission->cancel();
}

}  // namespace zavo
