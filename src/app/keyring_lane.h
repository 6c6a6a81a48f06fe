// The owner's business with the keyring: the paired devices that the windows show, saving a device
// the owner approved, revoking, checking a file's recipient. A change of the keyring waits for its
// owner to answer the unlock prompt, however long, so the work runs on the keyring's threads and
// what follows it runs back on the main queue, which goes on meanwhile. One piece at a time, in the
// order asked, so that a revocation never overtakes a save asked before it, nor a reading the
// change it follows. Main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "platform/main_queue.h"

namespace zavo {

// What a piece of work gave back, or what it threw.
template <class Value>
struct KeyringOutcome {
  std::optional<Value> value;
  std::exception_ptr failure;

  // The value, or what failed, thrown again.
  Value& get() {
    if (failure) std::rethrow_exception(failure);
    return *value;
  }
};

class HelperKeyringLane {
 public:
  using BlockingWork = std::function<bool(std::function<void()>)>;
  // How many pieces may wait behind the one that runs.
  static constexpr std::size_t capacity = 64;

  // Both outlive the lane; `keyringWork` is read each time, as tests replace it.
  HelperKeyringLane(const BlockingWork& keyringWork, MainQueue& queue);
  ~HelperKeyringLane();
  HelperKeyringLane(const HelperKeyringLane&) = delete;
  HelperKeyringLane& operator=(const HelperKeyringLane&) = delete;

  // Runs `work` on a keyring thread, then `then` here with its outcome. When there is no room,
  // `then` gets the failure that a read which failed would give. Work handed to threads that run
  // it at once continues before this returns, which it then answers true; otherwise `then` runs
  // later, from the main queue, unless the lane has gone by then.
  template <class Work, class Then>
  bool run(Work work, Then then) {
    using Result = std::invoke_result_t<Work&>;
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    const auto outcome = std::make_shared<KeyringOutcome<Value>>();
    return submit({
        .work =
            [outcome, work = std::move(work)]() mutable {
              try {
                if constexpr (std::is_void_v<Result>) {
                  work();
                  outcome->value.emplace();
                } else {
                  outcome->value.emplace(work());
                }
              } catch (...) {
                outcome->failure = std::current_exception();
              }
            },
        .then = [outcome, then = std::move(then)]() mutable { then(std::move(*outcome)); },
        .refuse = [outcome] { outcome->failure = refusal(); },
    });
  }

 private:
  struct Piece {
    std::function<void()> work;
    std::function<void()> then;
    std::function<void()> refuse;
  };
  struct State;

  static std::exception_ptr refusal();
  bool submit(Piece piece);
  // Starts the first waiting piece; true when it has already continued.
  bool startNext();
  void finish(Piece& piece);

  const BlockingWork& keyringWork_;
  MainQueue& queue_;
  // Shared with the work on its way, which finds the lane gone through it.
  std::shared_ptr<State> state_;
  std::deque<Piece> waiting_;
  bool running_ = false;
};

}  // namespace zavo
