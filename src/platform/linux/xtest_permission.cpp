#include "platform/linux/xtest_permission.h"

#include <xcb/xtest.h>

namespace zavo {

XTestMacAccessibilityPermissionProvider::XTestMacAccessibilityPermissionProvider(
    const std::string& display)
    : connection_(XConnection::open(display)) {
  offersSyntheticInput_ =
      connection_ && connection_->hasExtension(&xcb_test_id) && !connection_->isXwayland();
}

HelperAccessibilityPermission XTestMacAccessibilityPermissionProvider::current() const {
  const std::lock_guard guard(lock_);
  if (!offersSyntheticInput_) return HelperAccessibilityPermission::denied;
  // A round trip, since only talking to the server shows that it has gone.
  connection_->sync();
  return connection_->healthy() ? HelperAccessibilityPermission::granted
                                : HelperAccessibilityPermission::denied;
}

}  // namespace zavo
