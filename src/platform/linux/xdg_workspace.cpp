#include "platform/linux/xdg_workspace.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/log.h"

extern char** environ;

namespace zavo {
namespace {

const Logger log("workspace");

// Only these go to the handler: anything else may name a program or a settings pane.
bool isWebLink(std::string_view url) {
  return (url.starts_with("https://") || url.starts_with("http://")) &&
         url.find_first_of(std::string_view("\0\n\r \t", 5)) == std::string_view::npos;
}

}  // namespace

XdgWorkspace::XdgWorkspace(MainQueue& queue, std::filesystem::path opener)
    : queue_(queue), opener_(std::move(opener)) {}

XdgWorkspace::~XdgWorkspace() = default;

void XdgWorkspace::openFolder(const std::filesystem::path& folder,
                              std::function<void(bool opened)> answered) {
  // Absolute, so that it cannot be read as an option.
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder)) return answered(false);
  // The refusal of a start that failed is already the answer.
  if (!start(folder.string(), answered)) answered(false);
}

bool XdgWorkspace::openLink(std::string_view url) {
  if (!isWebLink(url)) {
    log.info("No handler for a link of this kind");
    return false;
  }
  return start(std::string(url), [](bool) {});
}

bool XdgWorkspace::start(const std::string& argument, std::function<void(bool opened)> answered) {
  const std::string program = opener_.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that a terminal's Ctrl-C for the helper does not reach the handler.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  pid_t process = 0;
  const int failure = posix_spawn(&process, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    log.error("Cannot start the opener: {}", std::strerror(failure));
    return false;
  }

  // The child is not reaped before this, so its number cannot have been reused.
  FileDescriptor handle(static_cast<int>(syscall(SYS_pidfd_open, process, 0)));
  if (!handle) {
    // Without a handle it is reaped at once rather than left as a zombie.
    int status = 0;
    const bool reaped = waitpid(process, &status, 0) == process;
    queue_.post(
        [answered = std::move(answered),
         opened = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0] { answered(opened); });
    return true;
  }
  Opener& opener = openers_[process];
  opener.exit = queue_.watch(handle.get(), MainQueue::Readiness::readable,
                             [this, process] { reap(process); });
  opener.process = std::move(handle);
  opener.answered = std::move(answered);
  return true;
}

void XdgWorkspace::reap(int process) {
  const auto opener = openers_.find(process);
  siginfo_t info{};
  if (waitid(P_PIDFD, static_cast<id_t>(opener->second.process.get()), &info, WEXITED | WNOHANG) ==
          0 &&
      info.si_pid == 0)
    return;
  const bool opened = info.si_code == CLD_EXITED && info.si_status == 0;
  if (info.si_code == CLD_EXITED && info.si_status != 0)
    log.notice("The opener failed with status {}", info.si_status);
  // Taken out first: the answer may open something else.
  const auto answered = std::move(opener->second.answered);
  openers_.erase(opener);
  answered(opened);
}

}  // namespace zavo
