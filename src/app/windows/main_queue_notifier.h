// Lets Qt's event loop drive the main queue, so that posted work, timers and descriptor watches run
// on Qt's thread between its own events. Lives on the thread that runs the QApplication.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zavo {

class MainQueueNotifier {
 public:
  // `descriptor` is readable whenever the queue has work, and `runReady` runs that work without
  // waiting. Both belong to a queue that outlives this object.
  MainQueueNotifier(int descriptor, std::function<void()> runReady);
  ~MainQueueNotifier();

  MainQueueNotifier(const MainQueueNotifier&) = delete;
  MainQueueNotifier& operator=(const MainQueueNotifier&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zavo
