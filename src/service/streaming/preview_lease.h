// Decides who may capture the screen: a polling preview, which must keep asking to keep it, or one
// stream, which holds it until it gives it back. A stream ends a preview that has stopped asking,
// never a live one. Main thread only.
#pragma once

#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/uuid.h"

namespace zavo {

class HelperVideoPreviewLease {
 public:
  static constexpr Seconds shortestLifetime = 1s;

  // A lifetime shorter than a second, or none at all, lasts a second.
  explicit HelperVideoPreviewLease(Seconds lifetime);

  // Takes or renews the preview. `cleanup` stops the holder's capture; it runs when the lease
  // passes to someone else after it lapsed, or on `release`. A renewal drops the old cleanup.
  [[nodiscard]] bool acquire(const Uuid& owner, Uptime now, std::function<void()> cleanup);
  void release(const Uuid& owner);

  // Takes the capture for a stream, ending a preview that has lapsed.
  [[nodiscard]] bool acquireExclusive(const Uuid& owner, Uptime now);
  void releaseExclusive(const Uuid& owner);

  Seconds lifetime() const { return lifetime_; }

 private:
  struct Preview {
    Uuid owner;
    Uptime deadline;
    std::function<void()> cleanup;
  };

  bool isLive(Uptime now) const { return preview_ && now < preview_->deadline; }
  void endPreview();

  std::optional<Preview> preview_;
  std::optional<Uuid> exclusiveOwner_;
  Seconds lifetime_;
};

}  // namespace zavo
