#include "base/worker_threads.h"

namespace zavo {

WorkerThreads::WorkerThreads(std::size_t threadCount, std::size_t capacity) : capacity_(capacity) {
  threads_.reserve(threadCount);
  for (std::size_t index = 0; index < threadCount; ++index)
    threads_.emplace_back([this] { run(); });
}

WorkerThreads::~WorkerThreads() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool WorkerThreads::post(Work work) {
  {
    const std::lock_guard guard(lock_);
    if (stopping_ || waiting_.size() >= capacity_) return false;
    waiting_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void WorkerThreads::run() {
  for (;;) {
    Work work;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      work = std::move(waiting_.front());
      waiting_.pop_front();
    }
    work();
  }
}

}  // namespace zavo
