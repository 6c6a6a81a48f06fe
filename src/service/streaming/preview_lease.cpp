#include "service/streaming/preview_lease.h"

#include <cmath>
#include <utility>

namespace zavo {
namespace {

bool isFinite(Uptime now) { return std::isfinite(now.time_since_epoch().count()); }

}  // namespace

HelperVideoPreviewLease::HelperVideoPreviewLease(Seconds lifetime)
    : lifetime_(lifetime >= shortestLifetime ? lifetime : shortestLifetime) {}

bool HelperVideoPreviewLease::acquire(const Uuid& owner, Uptime now,
                                      std::function<void()> cleanup) {
  if (!isFinite(now) || exclusiveOwner_) return false;
  if (isLive(now)) {
    if (preview_->owner != owner) return false;
    preview_->deadline = now + lifetime_;
    preview_->cleanup = std::move(cleanup);
    return true;
  }
  endPreview();
  preview_ = Preview{owner, now + lifetime_, std::move(cleanup)};
  return true;
}

void HelperVideoPreviewLease::release(const Uuid& owner) {
  if (preview_ && preview_->owner == owner) endPreview();
}

bool HelperVideoPreviewLease::acquireExclusive(const Uuid& owner, Uptime now) {
  if (!isFinite(now) || exclusiveOwner_ || isLive(now)) return false;
  endPreview();
  exclusiveOwner_ = owner;
  return true;
}

void HelperVideoPreviewLease::releaseExclusive(const Uuid& owner) {
  if (exclusiveOwner_ == owner) exclusiveOwner_.reset();
}

void HelperVideoPreviewLease::endPreview() {
  // Taken out first: the cleanup may call back into the lease.
  if (auto ended = std::exchange(preview_, std::nullopt); ended && ended->cleanup) ended->cleanup();
}

}  // namespace zavo
