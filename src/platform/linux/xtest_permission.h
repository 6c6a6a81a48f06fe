// The right to send synthetic input here: granted when the X server offers XTEST and is not
// Xwayland, which answers the protocol but passes no synthetic key to other programs.
//
// Asks the server once; a server that has gone since denies. Any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/x_connection.h"
#include "platform/text_injector.h"

namespace zavo {

class XTestMacAccessibilityPermissionProvider final : public MacAccessibilityPermissionProvider {
 public:
  // `display` as for `XConnection::open`.
  explicit XTestMacAccessibilityPermissionProvider(const std::string& display = {});

  HelperAccessibilityPermission current() const override;

 private:
  mutable std::mutex lock_;
  std::optional<XConnection> connection_;
  bool offersSyntheticInput_ = false;
};

}  // namespace zavo
