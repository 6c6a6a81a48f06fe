// Asks the desktop's owner, on behalf of the Secret Service, to unlock items or to make a first
// keyring: one prompt at a time, on a thread of its own, so that no caller waits for the answer
// unless it chooses to. Abandoning stops waiting for the owner at once and frees every caller that
// waits. Any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/keychain.h"

struct _GMainContext;

namespace zavo {

class SecretServicePrompts {
 public:
  struct Unlock {
    std::vector<std::string> objects;
  };
  struct CreateDefaultCollection {};
  using Question = std::variant<Unlock, CreateDefaultCollection>;

  SecretServicePrompts();
  ~SecretServicePrompts();
  SecretServicePrompts(const SecretServicePrompts&) = delete;
  SecretServicePrompts& operator=(const SecretServicePrompts&) = delete;

  // For a read, which never waits: asks, unless a prompt is up already, or the owner did not agree
  // to the last one and nothing was found unlocked since.
  void offer(Question question);
  enum class Answer {
    agreed,
    // A keyring changed while the prompt stays up, perhaps unlocked by another program.
    lookAgain,
  };
  // For a change, which waits: asks unless a prompt is up, and waits for the end of the one that is
  // then up, or for a keyring to change. Throws the error that the change fails with when the
  // owner did not agree.
  [[nodiscard]] Answer ask(Question question);
  // What was asked for has been found unlocked, through the prompt or otherwise: a change that
  // waits for the prompt looks again, and a read that finds it locked again asks again.
  void unlockedMeanwhile();
  // Stops waiting for the prompt that is up and declines every later question, at once.
  void abandon();

 private:
  // Starts the question unless one is being asked; the number of the one being asked.
  std::uint64_t startLocked(Question question);
  // Lets whoever waits for the prompt that is up look again.
  void releaseLocked();
  void run();
  // Asks one question and waits for the answer, or for `abandon`.
  std::optional<KeychainError> pose(const Question& question);

  std::mutex lock_;
  std::condition_variable changed_;
  // Numbered from 1; the one being asked is `posed_` while `answered_` is behind it.
  std::uint64_t posed_ = 0;
  std::uint64_t answered_ = 0;
  // Counts the times that whoever waited for the prompt then up was let go to look again.
  std::uint64_t releases_ = 0;
  std::optional<Question> next_;
  std::optional<KeychainError> lastAnswer_;
  bool refused_ = false;
  std::atomic<bool> abandoned_ = false;
  // Takes the replies and signals of the prompt that is up, and nothing else.
  std::unique_ptr<_GMainContext, void (*)(_GMainContext*)> context_;
  std::thread thread_;
};

}  // namespace zavo
