#include "app/app_updater.h"

#include <time.h>

#include <fmt/format.h>

#include "base/log.h"
#include "base/text_table.h"

namespace zavo {
namespace {

const Logger log("update");

// The interface's texts are their own keys.
std::string text(std::string_view key) { return lookUpText({}, key, {}); }

static_assert(HelperUpdatePolicy::updaterErrorDomain == UpdateError::updateErrorDomain);
static_assert(HelperUpdatePolicy::networkErrorDomain == UpdateError::networkErrorDomain);

}  // namespace

std::string lastCheckedText(Date date) {
  const time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(date));
  tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{}/{}/{} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

HelperAppUpdater::HelperAppUpdater(MainQueue& queue, Build build, ControllerFactory makeController,
                                   std::function<HelperUpdatePolicy::Activity()> activity,
                                   std::function<void(const HelperUpdatePresentation&)> changed)
    : queue_(queue),
      build_(std::move(build)),
      makeController_(std::move(makeController)),
      activity_(std::move(activity)),
      changed_(std::move(changed)),
      status_(text("尚未检查更新")) {}

HelperAppUpdater::~HelperAppUpdater() = default;

void HelperAppUpdater::start() {
  if (controller_) return;
  available_ = HelperUpdatePolicy::isAvailable(build_.declared, build_.builtIn, build_.isolated);
  if (!available_) {
    status_ = text("此构建未启用在线更新");
    return publish();
  }
  controller_ = makeController_(*this);
  // A change reaches the page on a later turn, never from inside the updater's own work.
  controller_->observeProperties([this, alive = std::weak_ptr(lifetime_)] {
    queue_.post([this, alive] {
      if (alive.lock()) publish();
    });
  });
  // This updater sends no system profile, so there is nothing to turn off.
  controller_->start();
  publish();
}

bool HelperAppUpdater::canCheck() const {
  return available_ && controller_ && controller_->canCheckForUpdates() && !gate_.isPending();
}

void HelperAppUpdater::publish() {
  std::optional<std::string> lastChecked;
  if (controller_)
    if (const auto date = controller_->lastUpdateCheckDate()) lastChecked = lastCheckedText(*date);
  changed_({.statusText = status_,
            .canCheck = canCheck(),
            .automaticallyChecks = controller_ && controller_->automaticallyChecksForUpdates(),
            .isAvailable = available_,
            .lastCheckedText = std::move(lastChecked)});
}

void HelperAppUpdater::checkForUpdates() {
  if (!canCheck()) return;
  clearCycle();
  status_ = text("正在检查更新…");
  publish();
  controller_->checkForUpdates();
}

void HelperAppUpdater::setAutomaticUpdates(bool checks) {
  if (!available_ || !controller_) return;
  controller_->setAutomaticallyChecksForUpdates(checks);
  publish();
}

void HelperAppUpdater::clearCycle() {
  foundUpdate_ = false;
  cycleFailed_ = false;
  reportedNoUpdate_ = false;
}

void HelperAppUpdater::didFinishLoadingFeed() { clearCycle(); }

void HelperAppUpdater::didFindValidUpdate(const UpdateItem& item) {
  foundUpdate_ = true;
  cycleFailed_ = false;
  status_ = text("发现新版本") + " " + item.displayVersion;
  publish();
}

void HelperAppUpdater::didNotFindUpdate(const UpdateError& error) { record(error); }

void HelperAppUpdater::didAbort(const UpdateError& error) { record(error); }

void HelperAppUpdater::didFinishUpdateCycle(const std::optional<UpdateError>& error) {
  if (error) return record(*error);
  if (foundUpdate_ || reportedNoUpdate_ || cycleFailed_ || gate_.isPending()) return;
  status_ = text("检查完成");
  publish();
}

void HelperAppUpdater::record(const UpdateError& error) {
  using enum HelperUpdatePolicy::Outcome;
  const auto outcome = HelperUpdatePolicy::classify(error.domain, error.code);
  switch (outcome) {
    case noUpdate:
      reportedNoUpdate_ = true;
      status_ = text("已是最新版本");
      break;
    case networkFailure: status_ = text("无法连接更新服务器，请检查网络后重试。"); break;
    case invalidFeed:
    case downloadFailure: status_ = text("更新服务暂不可用，请稍后重试。"); break;
    case signatureFailure: status_ = text("更新签名验证失败，未安装更新。"); break;
    case otherFailure: status_ = text("更新未完成，请稍后重试。"); break;
  }
  cycleFailed_ = outcome != noUpdate;
  if (cycleFailed_) {
    gate_.cancel();
    pollTask_.reset();
  }
  publish();
}

bool HelperAppUpdater::shouldPostponeRelaunch(const UpdateItem& item,
                                              std::function<void()> install) {
  if (!gate_.postpone(activity_(), std::move(install))) return false;
  log.notice("Holding version {} back until the helper is idle", item.displayVersion);
  status_ = text("更新已准备好，结束连接、配对、传输或设置后安装并重启。");
  publish();
  waitForIdle();
  return true;
}

void HelperAppUpdater::waitForIdle() {
  pollTask_ = queue_.every(1s, [this] {
    if (!gate_.isPending()) return pollTask_.reset();
    if (activity_().shouldDeferInstall()) return;
    pollTask_.reset();
    status_ = text("正在安装更新并重启…");
    publish();
    gate_.resumeIfIdle({});
  });
}

}  // namespace zavo
