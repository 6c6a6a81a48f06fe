// An Asio event loop and the one thread that runs it. The thread ends when nothing is pending any
// more, so stopping a loop means closing what waits on it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace zavo {

class EventLoop {
 public:
  // Lets any thread post work without keeping the loop alive.
  class Handle {
   public:
    // Dropped if the loop has ended.
    void post(std::function<void()> work) const;

   private:
    friend EventLoop;
    std::weak_ptr<boost::asio::io_context> context_;
  };

  EventLoop();
  // Waits as `join` does.
  ~EventLoop();

  boost::asio::io_context& context() { return *context_; }
  const Handle& handle() const { return handle_; }

  // Once, with something pending. `afterwards` is the thread's last act, and may destroy the loop.
  void start(std::function<void()> afterwards = {});

  // Waits for the thread to end. Any thread; on the loop's own it returns at once.
  void join();

 private:
  bool isCurrent() const;

  const std::shared_ptr<boost::asio::io_context> context_;
  Handle handle_;
  std::mutex threadLock_;
  std::thread thread_;
};

}  // namespace zavo
