// Opens folders and web links with the desktop's default handler, through `xdg-open`. Settings
// panes of other systems have no handler here and are refused without starting anything. The
// desktop's own settings are shown by the settings program of the desktop that runs, where it has
// one; the login items otherwise as the folder of autostart entries.
//
// Lives on the main queue's thread, which also reaps the programs it starts as they end.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_descriptor.h"
#include "platform/main_queue.h"
#include "platform/workspace.h"

namespace zavo {

class XdgWorkspace final : public Workspace {
 public:
  // The desktop that the settings are shown on.
  struct Desktop {
    // Its names, as XDG_CURRENT_DESKTOP lists them, separated by colons.
    std::string names;
    // Where its programs are looked for, as PATH lists them; only absolute folders count.
    std::string programFolders;
    // Where the entries of the programs that start at login lie.
    std::filesystem::path autostartFolder;

    // The desktop that this process was started on.
    static Desktop current();
  };

  // `opener` is a program that takes one path or link, like /usr/bin/xdg-open.
  XdgWorkspace(MainQueue& queue, std::filesystem::path opener,
               Desktop desktop = Desktop::current());
  // Programs still running go on by themselves.
  ~XdgWorkspace() override;

  // Answers with whether the opener exited with success.
  void openFolder(const std::filesystem::path& folder,
                  std::function<void(bool opened)> answered) override;
  bool openLink(std::string_view url) override;
  // Answers with whether the settings program, or the opener of the autostart folder, exited with
  // success. The folder is made when it does not exist yet.
  void openSettings(SettingsPane pane, std::function<void(bool opened)> answered) override;

  // Programs that were started and have not yet been reaped.
  std::size_t running() const { return openers_.size(); }

 private:
  struct Opener {
    FileDescriptor process;
    MainQueue::Subscription exit;
    std::function<void(bool opened)> answered;
  };

  bool start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             std::function<void(bool opened)> answered);
  void reap(int process);

  MainQueue& queue_;
  const std::filesystem::path opener_;
  const Desktop desktop_;
  std::map<int, Opener> openers_;
};

}  // namespace zavo
