// The application's software updater: reads the maker's feed, offers a newer version to the user,
// downloads it, checks it against the maker's signature, and swaps it in place of the installed
// programs when the application lets it relaunch. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace zavo {

// A failed or empty check, as a domain and a code that callers classify, and a description for the
// log. The codes of `updateErrorDomain` are the constants below; `networkErrorDomain` carries the
// transfer's own code.
struct UpdateError {
  static constexpr std::string_view updateErrorDomain = "update";
  static constexpr std::string_view networkErrorDomain = "network";

  // The feed could not be fetched from a server that answered.
  static constexpr int feedUnavailable = 1000;
  static constexpr int noUpdate = 1001;
  static constexpr int invalidFeed = 1002;
  static constexpr int downloadFailed = 2001;
  static constexpr int badSignature = 3001;
  // The build's public key cannot check anything.
  static constexpr int noValidKey = 3002;
  static constexpr int locationNotWritable = 4000;
  static constexpr int installFailed = 4001;

  std::string domain;
  int code = 0;
  std::string reason;

  bool operator==(const UpdateError&) const = default;
};

std::string describe(const UpdateError& error);
[[noreturn]] void throwError(UpdateError error);

struct UpdateItem {
  // Dotted decimal numbers, as the feed gives it.
  std::string displayVersion;

  bool operator==(const UpdateItem&) const = default;
};

// What the application learns of a check, on the main thread, in this order: the feed loaded, then
// a valid update or none; an abort instead of either once something fails; and the end of the
// cycle last of all.
class SoftwareUpdaterDelegate {
 public:
  virtual ~SoftwareUpdaterDelegate() = default;

  virtual void didFinishLoadingFeed() = 0;
  virtual void didFindValidUpdate(const UpdateItem& item) = 0;
  virtual void didNotFindUpdate(const UpdateError& error) = 0;
  virtual void didAbort(const UpdateError& error) = 0;
  virtual void didFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;
  // The update has been downloaded, checked and unpacked, and the next step replaces the installed
  // programs and relaunches. Returns true to hold that back: `install` then does it when called.
  virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) = 0;
};

// Asks the user. The windows answer, at their own pace, by calling `reply` once.
class UpdateUserDriver {
 public:
  enum class Choice { install, notNow };

  virtual ~UpdateUserDriver() = default;
  virtual void offerUpdate(const UpdateItem& item, std::function<void(Choice)> reply) = 0;
};

class SoftwareUpdater {
 public:
  virtual ~SoftwareUpdater() = default;

  // Loads the saved settings and, when automatic checks are on, schedules the next one.
  virtual void start() = 0;

  // False before `start`, and while a check, a download or a held-back install is under way.
  virtual bool canCheckForUpdates() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
  virtual std::optional<Date> lastUpdateCheckDate() const = 0;

  // Does nothing unless it can check.
  virtual void checkForUpdates() = 0;

  // Runs whenever either of the two flags above changes.
  virtual void observeProperties(std::function<void()> changed) = 0;
};

}  // namespace zavo
