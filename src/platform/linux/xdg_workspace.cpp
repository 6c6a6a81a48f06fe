#include "platform/linux/xdg_workspace.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ranges>

#include "base/log.h"
#include "platform/linux/user_folders.h"

extern char** environ;

namespace zavo {
namespace {

const Logger log("workspace");

// Only these go to the handler: anything else may name a program or a settings pane.
bool isWebLink(std::string_view url) {
  return (url.starts_with("https://") || url.starts_with("http://")) &&
         url.find_first_of(std::string_view("\0\n\r \t", 5)) == std::string_view::npos;
}

// A desktop's own program for some of its settings, and what it is told to show.
struct SettingsProgram {
  std::string_view desktop;
  SettingsPane pane;
  std::string_view program;
  std::array<std::string_view, 1> arguments;
};

constexpr SettingsProgram settingsPrograms[] = {
    {"GNOME", SettingsPane::screenSharing, "gnome-control-center", {"sharing"}},
    {"KDE", SettingsPane::loginItems, "systemsettings", {"kcm_autostart"}},
    {"XFCE", SettingsPane::loginItems, "xfce4-session-settings", {}},
    {"MATE", SettingsPane::loginItems, "mate-session-properties", {}},
    {"X-Cinnamon", SettingsPane::loginItems, "cinnamon-settings", {"startup"}},
    {"LXQt", SettingsPane::loginItems, "lxqt-config-session", {}},
};

auto split(std::string_view list) {
  return list | std::views::split(':') | std::views::transform([](auto part) {
           return std::string_view(part.begin(), part.end());
         });
}

std::optional<std::filesystem::path> findProgram(std::string_view folders, std::string_view name) {
  for (const std::string_view folder : split(folders)) {
    // A relative folder would make the program depend on where the helper was started.
    if (!folder.starts_with('/')) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

XdgWorkspace::Desktop XdgWorkspace::Desktop::current() {
  return {.names = environmentValue("XDG_CURRENT_DESKTOP"),
          .programFolders = environmentValue("PATH"),
          .autostartFolder = userConfigFolder() / "autostart"};
}

XdgWorkspace::XdgWorkspace(MainQueue& queue, std::filesystem::path opener, Desktop desktop)
    : queue_(queue), opener_(std::move(opener)), desktop_(std::move(desktop)) {}

XdgWorkspace::~XdgWorkspace() = default;

void XdgWorkspace::openFolder(const std::filesystem::path& folder,
                              std::function<void(bool opened)> answered) {
  // Absolute, so that it cannot be read as an option.
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder)) return answered(false);
  // The refusal of a start that failed is already the answer.
  if (!start(opener_, {folder.string()}, answered)) answered(false);
}

bool XdgWorkspace::openLink(std::string_view url) {
  if (!isWebLink(url)) {
    log.info("No handler for a link of this kind");
    return false;
  }
  return start(opener_, {std::string(url)}, [](bool) {});
}

void XdgWorkspace::openSettings(SettingsPane pane, std::function<void(bool opened)> answered) {
  for (const std::string_view name : split(desktop_.names))
    for (const SettingsProgram& settings : settingsPrograms) {
      if (settings.desktop != name || settings.pane != pane) continue;
      const auto program = findProgram(desktop_.programFolders, settings.program);
      if (!program) continue;
      std::vector<std::string> arguments;
      for (const std::string_view argument : settings.arguments)
        if (!argument.empty()) arguments.emplace_back(argument);
      if (!start(*program, arguments, answered)) answered(false);
      return;
    }
  if (pane != SettingsPane::loginItems) {
    log.info("This desktop has nothing that shows these settings");
    return answered(false);
  }
  std::error_code error;
  std::filesystem::create_directories(desktop_.autostartFolder, error);
  if (error) log.notice("Cannot make the folder of autostart entries: {}", error.message());
  openFolder(desktop_.autostartFolder, std::move(answered));
}

bool XdgWorkspace::start(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         std::function<void(bool opened)> answered) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that a terminal's Ctrl-C for the helper does not reach the handler.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  pid_t process = 0;
  const int failure =
      posix_spawn(&process, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    log.error("Cannot start {}: {}", program.filename().string(), std::strerror(failure));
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
    log.notice("What was started to open something failed with status {}", info.si_status);
  // Taken out first: the answer may open something else.
  const auto answered = std::move(opener->second.answered);
  openers_.erase(opener);
  answered(opened);
}

}  // namespace zavo
