#include "ui/model/update_policy.h"

#include <utility>

namespace zavo {

bool HelperUpdatePolicy::isAvailable(const Declared& declared, const BuiltIn& builtIn,
                                     bool isolated) {
  // A build without a feed or a key has nothing to fetch or nothing to check it with.
  return !isolated && !builtIn.feedURL.empty() && !builtIn.publicKey.empty() &&
         declared.bundleIdentifier == builtIn.bundleIdentifier &&
         declared.feedURL == builtIn.feedURL && declared.publicKey == builtIn.publicKey;
}

HelperUpdatePolicy::Outcome HelperUpdatePolicy::classify(std::string_view domain, long code) {
  // The updater's own domain first: its codes mean nothing elsewhere.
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
  handler_ = std::move(install);
  isPending_ = true;
  return true;
}

void HelperUpdateInstallGate::resumeIfIdle(const HelperUpdatePolicy::Activity& activity) {
  if (activity.shouldDeferInstall() || !handler_) return;
  const auto install = std::exchange(handler_, nullptr);
  isPending_ = false;
  install();
}

void HelperUpdateInstallGate::cancel() {
  handler_ = nullptr;
  isPending_ = false;
}

}  // namespace zavo
