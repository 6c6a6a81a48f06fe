// Types into the focused window with XTEST key events, on X connections of its own.
//
// A character that the layout has is typed with its key, with or without Shift as the current
// group and locks require. The others are lent spare keycodes, a batch at a time, and the keymap
// changes again only once the receiver has answered a ping sent after the batch's keys. At the end
// the keymap is given back as it was, also after a failure. Nothing goes through the clipboard.
//
// A receiver that answers no ping, such as xterm, gets only characters that its layout has: for
// any other text the typing fails before a key is sent, rather than lose characters unseen.
//
// Any thread; calls are serialised. `inject` returns once the server has taken every key event,
// which takes as long as the receiver needs to read each batch's keymap: run it off any thread that
// a receiver on this display waits for, such as a toolkit's.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "platform/linux/x_connection.h"
#include "platform/text_injector.h"

namespace zavo {

class XTestMacTextInjector final : public MacTextInjector {
 public:
  // How long the receiver may take to read one batch's keymap. A receiver that is busy with the
  // previous batch reads it only after that, so this bounds a stall, not the pace.
  static constexpr std::chrono::seconds receiverPatience{10};

  // `display` as for `XConnection::open`. `permission` must outlive the injector.
  explicit XTestMacTextInjector(const MacAccessibilityPermissionProvider& permission,
                                std::string display = {});

  HelperAccessibilityPermission permission() const override { return permission_.current(); }
  void inject(std::string_view text) override;

 private:
  const MacAccessibilityPermissionProvider& permission_;
  const std::string display_;
  std::mutex lock_;
};

}  // namespace zavo
