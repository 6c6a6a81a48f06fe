#include "net/event_loop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace zavo {
namespace {

thread_local const boost::asio::io_context* contextOfThisThread = nullptr;

}  // namespace

void EventLoop::Handle::post(std::function<void()> work) const {
  if (const auto context = context_.lock()) boost::asio::post(*context, std::move(work));
}

EventLoop::EventLoop() : context_(std::make_shared<boost::asio::io_context>(/*threads=*/1)) {
  handle_.context_ = context_;
}

EventLoop::~EventLoop() {
  join();
  const std::lock_guard guard(threadLock_);
  // A thread cannot join itself. It shares the context, and ends by itself.
  if (thread_.joinable()) thread_.detach();
}

void EventLoop::start(std::function<void()> afterwards) {
  const std::lock_guard guard(threadLock_);
  thread_ = std::thread([context = context_, afterwards = std::move(afterwards)] {
    contextOfThisThread = context.get();
    context->run();
    if (afterwards) afterwards();
  });
}

void EventLoop::join() {
  if (isCurrent()) return;
  const std::lock_guard guard(threadLock_);
  if (thread_.joinable()) thread_.join();
}

bool EventLoop::isCurrent() const { return contextOfThisThread == context_.get(); }

}  // namespace zavo
