// Keeps one copy of the application per user and display. The first copy listens on an abstract
// Unix socket whose name holds both; a later copy that finds it asks it to show its window and
// then leaves. The kernel drops the name with its last descriptor, so a copy that was killed
// leaves nothing behind that could block the next start.
//
// Lives on the main queue's thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "platform/main_queue.h"

namespace zavo {

enum class SingleInstanceError {
  // A copy holds the name but did not answer in time: it may be stuck.
  noAnswer,
  // The name is held by a process of another user.
  foreignOwner,
};

class SingleInstance {
 public:
  // The name that the copies of `application` share for this user on this display.
  static std::string nameFor(std::string_view application);

  // Becomes the one copy, which runs `reopen` on `queue` whenever a later copy starts. Or, when
  // another copy already is, asks it to show its window and returns nothing. Throws
  // `Error<SingleInstanceError>`, or std::system_error when the system refuses a socket.
  static std::optional<SingleInstance> claim(MainQueue& queue, const std::string& name,
                                             std::function<void()> reopen);

  // The argument with which a copy is started to take the place of one that is leaving, as the
  // relaunch after an update starts the new version.
  static constexpr std::string_view takeOverArgument = "--take-over";

  // Starts `program` with `takeOverArgument`, in a session of its own so that it outlives this
  // copy. Throws `ChildLaunchError` when it cannot be started.
  static void startSuccessor(const std::filesystem::path& program);

  // For such a copy: waits, without asking the holder anything, until the name is free and takes
  // it. A holder that is still there once `patience` has passed is staying, and is then treated
  // as `claim` treats it. Returns nothing, too, as soon as `stopRequested` says so.
  static std::optional<SingleInstance> takeOver(MainQueue& queue, const std::string& name,
                                                std::function<void()> reopen,
                                                std::chrono::milliseconds patience,
                                                const std::function<bool()>& stopRequested);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

 private:
  struct Listener;

  explicit SingleInstance(std::unique_ptr<Listener> listener);
  // The name held, or nothing when another socket holds it.
  static std::optional<SingleInstance> bindTo(MainQueue& queue, const std::string& name,
                                              std::function<void()>& reopen);

  std::unique_ptr<Listener> listener_;
};

}  // namespace zavo
