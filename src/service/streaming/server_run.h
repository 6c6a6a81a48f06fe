// Ties the one connection of a stream server to every reason to end it: the first `cancel`, from
// whichever side, ends the connection and the server once. Any thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace zavo {

class VideoStreamServerRun {
 public:
  // Only the first connection, and only while the run is open.
  [[nodiscard]] bool claim();
  bool wasClaimed() const;
  bool isClosed() const;

  // Runs `callback` at the first `cancel`, outside the lock, or at once if that has happened.
  void onCancel(std::function<void()> callback);
  void cancel();

 private:
  mutable std::mutex lock_;
  bool claimed_ = false;
  bool closed_ = false;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace zavo
