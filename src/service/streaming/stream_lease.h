// What a control session hands over to start a screen stream, and what it gets back to end it.
//
// The session lives on the main queue and the stream on a thread of its own, so every callback
// here may be called from any thread, and every completion may arrive on any thread: the caller
// posts it back to its own queue.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/stream/video_stream_offer.h"
#include "core/wire/pairing_challenge.h"
#include "service/transport/lan_interface_catalog.h"

namespace zavo {

enum class HelperVideoStreamCoordinatorError { busy, cancelled, generationExhausted };

struct HelperVideoStreamSetup {
  // The verified request.
  VideoStreamRequest request;
  // The id of the signed `videoStreamRequest`; the stream's challenge and proof carry it.
  Uuid requestID;
  // The control session that asked.
  PairingChallenge control;
};

// One running stream. Copies share the stream; ending it once ends it for all of them.
class HelperVideoStreamLease {
 public:
  // Begins tearing the stream down and returns at once.
  using CancelOperation = std::function<void()>;
  // Stops the stream, and calls `done` once it has stopped and its slot is free again.
  using StopOperation = std::function<void(std::function<void()> done)>;
  // Calls `ended` once the stream's run has ended, whatever ended it: its connection, its capture,
  // a time limit or a cancel. At once when it already has. The slot stays taken until `stop`.
  using WatchOperation = std::function<void(std::function<void()> ended)>;

  HelperVideoStreamLease(
      VideoStreamOffer offer, CancelOperation cancel, StopOperation stop,
      WatchOperation watch = [](std::function<void()>) {})
      : offer_(std::move(offer)),
        cancel_(std::move(cancel)),
        stop_(std::move(stop)),
        watch_(std::move(watch)) {}

  // What the session signs and sends.
  const VideoStreamOffer& offer() const { return offer_; }

  void cancel() const { cancel_(); }
  void stop(std::function<void()> done = [] {}) const { stop_(std::move(done)); }
  void whenEnded(std::function<void()> ended) const { watch_(std::move(ended)); }

  const CancelOperation& cancelOperation() const { return cancel_; }
  const StopOperation& stopOperation() const { return stop_; }
  const WatchOperation& watchOperation() const { return watch_; }

 private:
  VideoStreamOffer offer_;
  CancelOperation cancel_;
  StopOperation stop_;
  WatchOperation watch_;
};

// A lease, or the error that refused the stream: a `HelperVideoStreamCoordinatorError`, a
// `VideoStreamServerError`, or another failure of the server's start.
class HelperVideoStreamOutcome {
 public:
  HelperVideoStreamOutcome(HelperVideoStreamLease lease) : content_(std::move(lease)) {}
  HelperVideoStreamOutcome(std::exception_ptr error) : content_(std::move(error)) {}

  bool succeeded() const { return std::holds_alternative<HelperVideoStreamLease>(content_); }
  // The lease, or throws what refused it.
  const HelperVideoStreamLease& lease() const {
    if (const auto* error = std::get_if<std::exception_ptr>(&content_))
      std::rethrow_exception(*error);
    return std::get<HelperVideoStreamLease>(content_);
  }

 private:
  std::variant<HelperVideoStreamLease, std::exception_ptr> content_;
};

using HelperVideoStreamCompletion = std::function<void(HelperVideoStreamOutcome)>;

// What the application gives each session: starts a stream for it on the address and interface
// of its control connection, and calls the completion once, on any thread.
using HelperVideoStreamFactory =
    std::function<void(HelperVideoStreamSetup setup, HelperVideoStreamCompletion completion)>;

}  // namespace zavo
