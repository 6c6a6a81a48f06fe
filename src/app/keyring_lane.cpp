#include "app/keyring_lane.h"

#include <mutex>
#include <stdexcept>

namespace zavo {

struct HelperKeyringLane::State {
  HelperKeyringLane* lane;
};

HelperKeyringLane::HelperKeyringLane(const BlockingWork& keyringWork, MainQueue& queue)
    : keyringWork_(keyringWork), queue_(queue), state_(std::make_shared<State>(this)) {}

HelperKeyringLane::~HelperKeyringLane() = default;

std::exception_ptr HelperKeyringLane::refusal() {
  return std::make_exception_ptr(std::runtime_error("the keychain has too much to do"));
}

bool HelperKeyringLane::submit(Piece piece) {
  if (waiting_.size() >= capacity) {
    piece.refuse();
    piece.then();
    return true;
  }
  waiting_.push_back(std::move(piece));
  // Behind the piece that runs, or asked for by its continuation, which starts the next one after.
  if (running_ || waiting_.size() > 1) return false;
  return startNext();
}

bool HelperKeyringLane::startNext() {
  if (running_ || waiting_.empty()) return false;
  const auto piece = std::make_shared<Piece>(std::move(waiting_.front()));
  waiting_.pop_front();
  running_ = true;
  // The work tells whether it finished before it was handed over, as work that runs at once does;
  // otherwise it posts its continuation.
  struct Handover {
    std::mutex lock;
    bool handedOver = false;
    bool finished = false;
  };
  const auto handover = std::make_shared<Handover>();
  auto job = [piece, handover, weak = std::weak_ptr(state_), queue = &queue_] {
    piece->work();
    {
      const std::lock_guard guard(handover->lock);
      if (!handover->handedOver) {
        handover->finished = true;
        return;
      }
    }
    queue->post([weak, piece] {
      if (const auto state = weak.lock()) state->lane->finish(*piece);
    });
  };
  if (!keyringWork_(std::move(job))) {
    piece->refuse();
  } else {
    const std::lock_guard guard(handover->lock);
    handover->handedOver = true;
    if (!handover->finished) return false;
  }
  finish(*piece);
  return true;
}

void HelperKeyringLane::finish(Piece& piece) {
  running_ = false;
  piece.then();
  startNext();
}

}  // namespace zavo
