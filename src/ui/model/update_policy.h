// The rules around the software updater: whether this build may update online at all, what an
// updater error stands for, what the helper is busy with, and the one-slot gate that holds back
// installing a downloaded update until the helper is idle. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zavo {

namespace HelperUpdatePolicy {

// The error domains of the software updater (platform/software_update.h).
inline constexpr std::string_view updaterErrorDomain = "update";
inline constexpr std::string_view networkErrorDomain = "network";

enum class Outcome {
  noUpdate,
  networkFailure,
  invalidFeed,
  signatureFailure,
  downloadFailure,
  otherFailure,
};

struct Activity {
  bool connected = false;
  bool pairing = false;
  bool transferring = false;
  bool configuring = false;

  bool shouldDeferInstall() const { return connected || pairing || transferring || configuring; }
  bool operator==(const Activity&) const = default;
};

// What the build declares, against the values built into the policy; exact text equality.
struct Declared {
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> feedURL;
  std::optional<std::string> publicKey;
};
struct BuiltIn {
  std::string_view bundleIdentifier;
  std::string_view feedURL;
  std::string_view publicKey;
};

bool isAvailable(const Declared& declared, const BuiltIn& builtIn, bool isolated);

Outcome classify(std::string_view domain, long code);

}  // namespace HelperUpdatePolicy

class HelperUpdateInstallGate {
 public:
  bool isPending() const { return isPending_; }

  // Holds `install` and returns true while something is busy; otherwise stores nothing and
  // returns false, so that the caller installs at once. A held install is replaced, uncalled.
  bool postpone(const HelperUpdatePolicy::Activity& activity, std::function<void()> install);
  // Runs the held install, once, when nothing is busy. It is taken out first, so that it finds the
  // gate empty if it postpones again.
  void resumeIfIdle(const HelperUpdatePolicy::Activity& activity);
  // Drops the held install uncalled.
  void cancel();

 private:
  bool isPending_ = false;
  std::function<void()> handler_;
};

}  // namespace zavo
