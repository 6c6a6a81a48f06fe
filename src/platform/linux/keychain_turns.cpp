#include "platform/linux/keychain_turns.h"

namespace zavo {

bool KeychainTurns::enter(bool reading) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return !busy_ || (reading && prompting_); });
  if (busy_) return false;
  busy_ = true;
  return true;
}

void KeychainTurns::leave() {
  {
    const std::lock_guard guard(lock_);
    busy_ = false;
    prompting_ = false;
  }
  changed_.notify_all();
}

void KeychainTurns::prompting(bool shown) {
  {
    const std::lock_guard guard(lock_);
    prompting_ = shown;
  }
  changed_.notify_all();
}

}  // namespace zavo
