// A phone watching the helper's screen stream on a thread of its own, so that the test can act
// while pictures arrive and see how the stream ends.
#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "companion/continuous_video_client.h"
#include "core/stream/video_stream_request.h"
#include "support/device.h"
#include "support/raw_peer.h"

namespace zavo {

class WatchedStream {
 public:
  // Asks for the stream over the device's control connection and starts watching its offer.
  // `started()` is false when no offer came.
  WatchedStream(RawPeer& phone, Device& device,
                std::optional<VideoStreamExpectedDesktop> desktop = std::nullopt,
                std::string host = "127.0.0.1");
  ~WatchedStream();

  bool started() const { return client_ != nullptr; }
  std::size_t pictures() const { return pictures_; }
  // The size of the last picture.
  std::pair<int, int> lastSize() const { return {width_, height_}; }
  // Whether the helper ends the stream by itself; afterwards `ending()` says how.
  [[nodiscard]] bool ends();
  std::exception_ptr ending() const { return ending_; }

 private:
  std::unique_ptr<ContinuousVideoTLSClient> client_;
  std::atomic<std::size_t> pictures_ = 0;
  std::atomic<int> width_ = 0;
  std::atomic<int> height_ = 0;
  std::atomic<bool> ended_ = false;
  std::exception_ptr ending_;
  std::jthread watcher_;
};

}  // namespace zavo
