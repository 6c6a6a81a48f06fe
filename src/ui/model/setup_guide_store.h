// Whether the user has finished or skipped the setup guide, and the step shown last, kept across
// launches in the user defaults. Main thread; it caches nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/user_defaults.h"
#include "ui/model/snapshot.h"

namespace zavo {

struct HelperSetupGuideRecord {
  bool completed = false;
  bool skipped = false;
  std::int64_t lastStep = 0;

  static HelperSetupGuideRecord fresh() { return {}; }
  bool hasDecision() const { return completed || skipped; }

  // {"completed":…,"lastStep":…,"skipped":…}
  std::string json() const;
  // Needs all three keys with their types; ignores others. Throws `json::DecodingError`.
  static HelperSetupGuideRecord fromJson(ByteView document);

  bool operator==(const HelperSetupGuideRecord&) const = default;
};

class HelperSetupGuideStore {
 public:
  static constexpr std::string_view storageKey = "tessavar.helper.setupGuide.v1";

  explicit HelperSetupGuideStore(UserDefaults& defaults) : defaults_(defaults) {}

  // The fresh record for a value that is missing or unreadable; the value stays until replaced.
  HelperSetupGuideRecord load() const;
  void save(const HelperSetupGuideRecord& record);
  // Each keeps the flags it does not set; the step is clamped to 0…3.
  void recordStep(std::int64_t step);
  void markCompleted(std::int64_t step);
  void markSkipped(std::int64_t step);
  void reset();

  // Never for a user who has decided, or who has paired any device.
  static bool shouldAutoPresent(const HelperSetupGuideRecord& record,
                                const std::vector<HelperUIPeer>& pairedPeers);

 private:
  UserDefaults& defaults_;
};

}  // namespace zavo
