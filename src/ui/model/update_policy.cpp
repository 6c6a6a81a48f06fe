#include "ui/model/update_policy.h"

#include <utility>

namespace zavo {

bool HelperUpdatePolicy::isAvailable(const std::optional<std::string>& bundle,
                                     const std::optional<std::string>& feed,
                                     const std::optional<std::string>& key, bool isolated) {
  return !isolated && bundle == bundleIdentifier && feed == feedURL && key == publicKey;
}

HelperUpdatePolicy::Outcome HelperUpdatePolicy::classify(std::string_view domain, long long code) {
  if (domain == updaterErrorDomain) {
    switch (code) {
      case 1001: return Outcome::noUpdate;
      case 1000:
      case 1002: return Outcome::invalidFeed;
      case 2001: return Outcome::downloadFailure;
      case 3001:
      case 3002: return Outcome::signatureFailure;
      default: return Outcome::otherFailure;
    }
  }
  return domain == networkErrorDomain ? Outcome::networkFailure : Outcome::otherFailure;
}

bool HelperUpdateInstallGate::postpone(const HelperUpdatePolicy::Activity& activity,
                                       std::function<void()> install) {
  if (!activity.shouldDeferInstall()) return false;
  install_ = std::move(install);
  pending_ = true;
  return true;
}

void HelperUpdateInstallGate::resumeIfIdle(const HelperUpdatePolicy::Activity& activity) {
  if (activity.shouldDeferInstall() || !install_) return;
  // Taken out first: the install may postpone again and must find the gate empty.
  auto install = std::exchange(install_, nullptr);
  pending_ = false;
  install();
}

void HelperUpdateInstallGate::cancel() {
  install_ = nullptr;
  pending_ = false;
}

}  // namespace zavo
