// Drives the software updater for the shell: decides once whether this build may update online,
// makes the updater, turns its callbacks into one status text and a `HelperUpdatePresentation`
// for the settings page, runs a check when the user asks, and holds the final install and relaunch
// back while the helper is busy, looking again every second.
//
// Main thread, for the life of the application.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/main_queue.h"
#include "platform/software_update.h"
#include "ui/model/update_policy.h"
#include "ui/model/update_presentation.h"

namespace zavo {

class HelperAppUpdater final : public SoftwareUpdaterDelegate {
 public:
  // Makes the updater with this object as its delegate, without starting it.
  using ControllerFactory =
      std::function<std::unique_ptr<SoftwareUpdater>(SoftwareUpdaterDelegate& delegate)>;

  struct Build {
    HelperUpdatePolicy::Declared declared;
    HelperUpdatePolicy::BuiltIn builtIn;
    // An isolated preview build never updates online.
    bool isolated = false;
  };

  HelperAppUpdater(MainQueue& queue, Build build, ControllerFactory makeController,
                   std::function<HelperUpdatePolicy::Activity()> activity,
                   std::function<void(const HelperUpdatePresentation&)> changed);
  ~HelperAppUpdater() override;

  void start();
  // Does nothing unless `canCheck`.
  void checkForUpdates();
  void publish();
  // The settings page's switch. Does nothing without an updater.
  void setAutomaticUpdates(bool checks);

  bool available() const { return available_; }
  // Whether the menu's "检查更新…" may be chosen.
  bool canCheck() const;
  bool installPending() const { return gate_.isPending(); }
  const std::string& status() const { return status_; }

  // SoftwareUpdaterDelegate.
  void didFinishLoadingFeed() override;
  void didFindValidUpdate(const UpdateItem& item) override;
  void didNotFindUpdate(const UpdateError& error) override;
  void didAbort(const UpdateError& error) override;
  void didFinishUpdateCycle(const std::optional<UpdateError>& error) override;
  bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) override;

 private:
  void record(const UpdateError& error);
  void waitForIdle();
  void clearCycle();

  MainQueue& queue_;
  const Build build_;
  ControllerFactory makeController_;
  std::function<HelperUpdatePolicy::Activity()> activity_;
  std::function<void(const HelperUpdatePresentation&)> changed_;

  HelperUpdateInstallGate gate_;
  MainQueue::Subscription pollTask_;
  std::string status_;
  bool foundUpdate_ = false;
  bool cycleFailed_ = false;
  bool reportedNoUpdate_ = false;
  bool available_ = false;
  bool started_ = false;

  std::shared_ptr<int> lifetime_ = std::make_shared<int>();
  // Last, so that it goes first: it calls back into this object.
  std::unique_ptr<SoftwareUpdater> controller_;
};

// The time of the last check as the settings page shows it, in local time: "2026/12/29 08:05".
std::string lastCheckedText(Date date);

}  // namespace zavo
