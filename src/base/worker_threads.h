// A few threads of their own for work that blocks: a keyring that may wait on its unlock prompt,
// typing that takes as long as the receiving window does. Work starts in the order it was handed
// over; with more than one thread, one that blocks does not hold up the rest. Any thread may hand
// work over; the owner's thread destroys it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zavo {

class WorkerThreads {
 public:
  using Work = std::function<void()>;

  WorkerThreads(std::size_t threadCount, std::size_t capacity);
  // Waits for the work that has started; what has not is dropped.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // False, and nothing runs, when `capacity` pieces of work already wait.
  [[nodiscard]] bool post(Work work);

 private:
  void run();

  const std::size_t capacity_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Work> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zavo
