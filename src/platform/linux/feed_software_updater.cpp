#include "platform/linux/feed_software_updater.h"

#include <algorithm>
#include <charconv>

#include "base/error.h"
#include "base/log.h"
#include "core/wire/wire_formats.h"

namespace zavo {
namespace {

const Logger log("update");

UpdateError updateError(int code, std::string reason) {
  return {std::string(UpdateError::updateErrorDomain), code, std::move(reason)};
}

std::optional<Date> dateFromText(const std::optional<std::string>& text) {
  std::int64_t milliseconds = 0;
  if (!text) return std::nullopt;
  const auto [end, error] =
      std::from_chars(text->data(), text->data() + text->size(), milliseconds);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return HelperWireFormats::dateFromMilliseconds(milliseconds);
}

}  // namespace

FeedSoftwareUpdater::FeedSoftwareUpdater(Configuration configuration, Collaborators collaborators)
    : configuration_(std::move(configuration)), collaborators_(std::move(collaborators)) {}

FeedSoftwareUpdater::~FeedSoftwareUpdater() = default;

void FeedSoftwareUpdater::start() {
  if (phase_ != Phase::stopped) return;
  automaticChecks_ = collaborators_.defaults.flag(automaticChecksKey).value_or(true);
  lastCheck_ = dateFromText(collaborators_.defaults.text(lastCheckKey));
  UpdateStaging::removeLeftovers(configuration_.installedFolder);
  setPhase(Phase::idle);
}

void FeedSoftwareUpdater::setAutomaticallyChecksForUpdates(bool checks) {
  if (checks == automaticChecks_) return;
  automaticChecks_ = checks;
  try {
    collaborators_.defaults.set(automaticChecksKey, checks);
  } catch (const UserDefaultsError& error) {
    log.error("Cannot keep the automatic check setting: {}", error.what());
  }
  scheduleNextCheck();
  if (propertiesChanged_) propertiesChanged_();
}

void FeedSoftwareUpdater::observeProperties(std::function<void()> changed) {
  propertiesChanged_ = std::move(changed);
}

void FeedSoftwareUpdater::checkForUpdates() {
  if (canCheckForUpdates()) beginCheck();
}

template <class Result>
void FeedSoftwareUpdater::inBackground(std::function<Result(std::stop_token)> job,
                                       std::function<void(Outcome<Result>)> then) {
  // The previous job has posted its result already, so this only waits for its thread to end.
  worker_ = std::jthread([this, job = std::move(job), then = std::move(then),
                          alive = std::weak_ptr(lifetime_)](std::stop_token stop) mutable {
    std::optional<Outcome<Result>> outcome;
    try {
      outcome.emplace(job(stop));
    } catch (const Cancelled&) {
      return;
    } catch (const Error<UpdateError>& error) {
      outcome.emplace(error.code());
    } catch (const std::exception& error) {
      outcome.emplace(updateError(UpdateError::installFailed, error.what()));
    }
    collaborators_.queue.post(
        [this, then = std::move(then), outcome = std::move(*outcome), alive = std::move(alive)] {
          if (alive.lock()) then(outcome);
        });
  });
}

void FeedSoftwareUpdater::beginCheck() {
  log.notice("Checking for updates");
  setPhase(Phase::checking);
  inBackground<Bytes>(
      [this](std::stop_token stop) {
        return configuration_.transfer.fetchFeed(configuration_.feedURL, stop);
      },
      [this](Outcome<Bytes> outcome) { feedArrived(std::move(outcome)); });
}

void FeedSoftwareUpdater::feedArrived(Outcome<Bytes> outcome) {
  lastCheck_ = collaborators_.clock();
  saveLastCheck();
  if (const auto* error = std::get_if<UpdateError>(&outcome)) return abort(*error);

  UpdateFeedItem item;
  try {
    item = UpdateFeedItem::parse(std::get<Bytes>(outcome));
  } catch (const Error<UpdateError>& error) {
    return abort(error.code());
  }
  collaborators_.delegate.didFinishLoadingFeed();
  try {
    item.checkSignature(configuration_.publicKey);
  } catch (const Error<UpdateError>& error) {
    return abort(error.code());
  }

  // A build whose own version cannot be read takes any signed version as newer.
  const auto current = UpdateVersion::parse(configuration_.currentVersion);
  if (current && item.version <= *current) {
    const UpdateError none =
        updateError(UpdateError::noUpdate, "the newest version is " + item.version.text() +
                                               ", this one " + configuration_.currentVersion);
    collaborators_.delegate.didNotFindUpdate(none);
    return finish(none);
  }

  log.notice("Version {} is available", item.version.text());
  const UpdateItem offer{item.version.text()};
  offered_ = std::move(item);
  setPhase(Phase::offering);
  collaborators_.delegate.didFindValidUpdate(offer);
  if (phase_ != Phase::offering) return;
  collaborators_.userDriver.offerUpdate(
      offer, [this, alive = std::weak_ptr(lifetime_)](UpdateUserDriver::Choice choice) {
        if (alive.lock()) answered(choice);
      });
}

void FeedSoftwareUpdater::answered(UpdateUserDriver::Choice choice) {
  if (phase_ != Phase::offering) return;
  if (choice == UpdateUserDriver::Choice::notNow) {
    offered_.reset();
    return finish(std::nullopt);
  }
  try {
    staging_ = std::make_unique<UpdateStaging>(configuration_.installedFolder);
  } catch (const Error<UpdateError>& error) {
    return abort(error.code());
  }
  setPhase(Phase::downloading);
  inBackground<Done>(
      [this, item = *offered_, staging = staging_.get()](std::stop_token stop) {
        configuration_.transfer.fetchArchive(item.archive, item.length, staging->archive(), stop);
        staging->checkArchive(item.length, item.sha256);
        staging->unpack(configuration_.tar, configuration_.executable, stop);
        return Done{};
      },
      [this](Outcome<Done> outcome) { downloaded(std::move(outcome)); });
}

void FeedSoftwareUpdater::downloaded(Outcome<Done> outcome) {
  if (const auto* error = std::get_if<UpdateError>(&outcome)) return abort(*error);
  setPhase(Phase::readyToInstall);
  const bool postponed = collaborators_.delegate.shouldPostponeRelaunch(
      UpdateItem{offered_->version.text()}, [this, alive = std::weak_ptr(lifetime_)] {
        if (alive.lock()) install();
      });
  if (!postponed) install();
}

void FeedSoftwareUpdater::install() {
  if (phase_ != Phase::readyToInstall) return;
  try {
    staging_->swap();
  } catch (const Error<UpdateError>& error) {
    return abort(error.code());
  }
  log.notice("Installed version {}", offered_->version.text());
  // The staging folder now holds the old copy.
  staging_.reset();
  offered_.reset();
  setPhase(Phase::idle);
  collaborators_.delegate.didFinishUpdateCycle(std::nullopt);
  collaborators_.relaunch(configuration_.installedFolder / configuration_.executable);
}

void FeedSoftwareUpdater::abort(const UpdateError& error) {
  log.error("Update failed: {}", describe(error));
  staging_.reset();
  offered_.reset();
  collaborators_.delegate.didAbort(error);
  finish(error);
}

void FeedSoftwareUpdater::finish(const std::optional<UpdateError>& error) {
  setPhase(Phase::idle);
  collaborators_.delegate.didFinishUpdateCycle(error);
}

void FeedSoftwareUpdater::setPhase(Phase phase) {
  const bool couldCheck = canCheckForUpdates();
  phase_ = phase;
  scheduleNextCheck();
  if (couldCheck != canCheckForUpdates() && propertiesChanged_) propertiesChanged_();
}

void FeedSoftwareUpdater::scheduleNextCheck() {
  if (!automaticChecks_ || phase_ != Phase::idle) {
    nextCheck_.reset();
    return;
  }
  Seconds delay = configuration_.firstCheckDelay;
  if (lastCheck_)
    delay =
        std::clamp<Seconds>(configuration_.checkInterval - (collaborators_.clock() - *lastCheck_),
                            configuration_.firstCheckDelay,
                            std::max(configuration_.checkInterval, configuration_.firstCheckDelay));
  nextCheck_ = collaborators_.queue.after(delay, [this] { checkForUpdates(); });
}

void FeedSoftwareUpdater::saveLastCheck() {
  try {
    collaborators_.defaults.set(lastCheckKey,
                                std::to_string(HelperWireFormats::dateMilliseconds(*lastCheck_)));
  } catch (const UserDefaultsError& error) {
    log.error("Cannot keep the time of the last check: {}", error.what());
  }
}

}  // namespace zavo
