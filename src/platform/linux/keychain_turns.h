// Lets one keychain operation at a time talk to the Secret Service, and lets a read that would wait
// for the user's answer to an unlock prompt give up instead: the one that asked waits for the
// password, the others learn that the keyring is locked. Any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zavo {

class KeychainTurns {
 public:
  // Waits for the turn. A read gives up, false, while another operation waits on a prompt.
  [[nodiscard]] bool enter(bool reading);
  void leave();

  // Within a turn, around the wait for the user.
  void prompting(bool shown);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool prompting_ = false;
};

}  // namespace zavo
