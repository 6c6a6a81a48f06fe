// Opens folders and web links with the desktop's default handler, through `xdg-open`. Settings
// panes of other systems have no handler here and are refused without starting anything.
//
// Lives on the main queue's thread, which also reaps the openers as they end.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "platform/main_queue.h"
#include "platform/workspace.h"

namespace zavo {

class XdgWorkspace final : public Workspace {
 public:
  // `opener` is a program that takes one path or link, like /usr/bin/xdg-open.
  XdgWorkspace(MainQueue& queue, std::filesystem::path opener);
  // Openers still running go on by themselves.
  ~XdgWorkspace() override;

  // Answers with whether the opener exited with success.
  void openFolder(const std::filesystem::path& folder,
                  std::function<void(bool opened)> answered) override;
  bool openLink(std::string_view url) override;

  // Openers that were started and have not yet been reaped.
  std::size_t running() const { return openers_.size(); }

 private:
  struct Opener {
    FileDescriptor process;
    MainQueue::Subscription exit;
    std::function<void(bool opened)> answered;
  };

  bool start(const std::string& argument, std::function<void(bool opened)> answered);
  void reap(int process);

  MainQueue& queue_;
  const std::filesystem::path opener_;
  std::map<int, Opener> openers_;
};

}  // namespace zavo
