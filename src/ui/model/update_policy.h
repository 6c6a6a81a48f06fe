// The rules around online updates: whether this build may use them, what an updater's error stands
// for, what the helper is busy with, and a one-slot gate that holds a downloaded update back until
// the helper is idle. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zavo {

namespace HelperUpdatePolicy {

inline constexpr std::string_view bundleIdentifier = "com.brenquist.ZavoMacHelper";
inline constexpr std::string_view feedURL =
    "https://updates.brenquist.com/zavo-mac-helper/appcast.xml";
// The public half of the key that signs the updates, base64 of 32 bytes.
inline constexpr std::string_view publicKey = "q3ZbL1dG7Xv5yJ8b0m1cR9sT2uV4wX6yZ8aB0cD2eF4=";
// The updater's own error domain.
inline constexpr std::string_view updaterErrorDomain = "SUSparkleErrorDomain";
inline constexpr std::string_view networkErrorDomain = "NSURLErrorDomain";

enum class Outcome {
  noUpdate,
  networkFailure,
  invalidFeed,
  signatureFailure,
  downloadFailure,
  otherFailure
};

struct Activity {
  bool connected = false;
  bool pairing = false;
  bool transferring = false;
  bool configuring = false;

  bool shouldDeferInstall() const { return connected || pairing || transferring || configuring; }
  bool operator==(const Activity&) const = default;
};

// Only the built-in values, compared exactly, and never in an isolated preview.
bool isAvailable(const std::optional<std::string>& bundle, const std::optional<std::string>& feed,
                 const std::optional<std::string>& key, bool isolated);
Outcome classify(std::string_view domain, long long code);

}  // namespace HelperUpdatePolicy

class HelperUpdateInstallGate {
 public:
  bool isPending() const { return pending_; }
  // False, holding nothing, when the helper is idle: the caller installs at once.
  bool postpone(const HelperUpdatePolicy::Activity& activity, std::function<void()> install);
  void resumeIfIdle(const HelperUpdatePolicy::Activity& activity);
  void cancel();

 private:
  bool pending_ = false;
  std::function<void()> install_;
};

}  // namespace zavo
