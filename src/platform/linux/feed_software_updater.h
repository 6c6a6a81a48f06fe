// The software updater of this platform. It reads a signed feed (update_feed.h) over HTTPS, asks
// the user, downloads the archive into a staging folder beside the installed programs, checks its
// length and signed digest before anything is unpacked, unpacks it, and swaps the two folders in
// one rename when the application lets it relaunch. Only a version newer than the running one is
// offered. A failure at any step leaves the installed programs as they were.
//
// Lives on the main queue's thread; downloads and unpacking run on one worker thread of its own,
// which it ends, with whatever program that runs, when it goes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "platform/linux/update_feed.h"
#include "platform/linux/update_staging.h"
#include "platform/linux/update_transfer.h"
#include "platform/main_queue.h"
#include "platform/software_update.h"
#include "platform/user_defaults.h"

namespace zavo {

class FeedSoftwareUpdater final : public SoftwareUpdater {
 public:
  static constexpr std::string_view automaticChecksKey = "update-automatic-checks-v1";
  static constexpr std::string_view lastCheckKey = "update-last-check-v1";

  struct Configuration {
    std::string feedURL;
    // Base64 of the maker's Ed25519 public key.
    std::string publicKey;
    std::string currentVersion;
    // The folder that holds the programs, and the one that a relaunch starts.
    std::filesystem::path installedFolder;
    std::string executable;
    std::filesystem::path tar = "/usr/bin/tar";
    UpdateTransfer transfer;
    Seconds checkInterval = 24h;
    // The first automatic check waits this long after the start, so that it never slows it.
    Seconds firstCheckDelay = 60s;
  };

  struct Collaborators {
    MainQueue& queue;
    UserDefaults& defaults;
    SoftwareUpdaterDelegate& delegate;
    UpdateUserDriver& userDriver;
    // Ends this process and starts the program at the path: the application's to decide how.
    std::function<void(const std::filesystem::path& program)> relaunch;
    std::function<Date()> clock = currentDate;
  };

  FeedSoftwareUpdater(Configuration configuration, Collaborators collaborators);
  ~FeedSoftwareUpdater() override;

  void start() override;
  bool canCheckForUpdates() const override { return phase_ == Phase::idle; }
  bool automaticallyChecksForUpdates() const override { return automaticChecks_; }
  void setAutomaticallyChecksForUpdates(bool checks) override;
  std::optional<Date> lastUpdateCheckDate() const override { return lastCheck_; }
  void checkForUpdates() override;
  void observeProperties(std::function<void()> changed) override;

 private:
  enum class Phase { stopped, idle, checking, offering, downloading, readyToInstall };
  struct Done {};
  template <class Result>
  using Outcome = std::variant<Result, UpdateError>;

  template <class Result>
  void inBackground(std::function<Result(std::stop_token)> job,
                    std::function<void(Outcome<Result>)> then);

  void beginCheck();
  void feedArrived(Outcome<Bytes> outcome);
  void answered(UpdateUserDriver::Choice choice);
  void downloaded(Outcome<Done> outcome);
  void install();
  void abort(const UpdateError& error);
  void finish(const std::optional<UpdateError>& error);

  void setPhase(Phase phase);
  void scheduleNextCheck();
  void saveLastCheck();

  const Configuration configuration_;
  Collaborators collaborators_;
  std::function<void()> propertiesChanged_;

  Phase phase_ = Phase::stopped;
  bool automaticChecks_ = true;
  std::optional<Date> lastCheck_;
  std::optional<UpdateFeedItem> offered_;
  std::unique_ptr<UpdateStaging> staging_;
  MainQueue::Subscription nextCheck_;

  // Work posted back from the worker runs only while this lives.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>();
  // Last, so that it is stopped and joined before anything it uses goes.
  std::jthread worker_;
};

}  // namespace zavo
