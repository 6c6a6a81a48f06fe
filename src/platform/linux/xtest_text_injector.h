// Types into the focused window with XTEST key events, on X connections of its own.
//
// A character that the layout has is typed with its key, with or without Shift as the current
// group and locks require. The others are lent spare keycodes, a batch at a time. A keycode is
// bound anew only once the receiver has handled the keys sent on it before: at the end the keymap
// is given back as it was, also after a failure. Nothing goes through the clipboard.
//
// A receiver that answers pings shows when it has handled a batch: the keymap changes again only
// once it has answered a ping sent after the batch's keys. One that answers none, such as xterm,
// may read a change of the keymap ahead of keys still queued, so its batches go to two disjoint
// sets of keycodes in turn, and a set is rebound only after its previous batch has been delivered
// and `silentReceiverHandling` has passed. That is a bound, not a proof: a receiver that takes
// longer to get to its delivered keys could read some of them with the next batch's characters.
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
  // How long a receiver that answers no ping is given to handle keys that the server has
  // delivered, before their keycodes are bound to other characters. A client that reads its events
  // takes well under a millisecond for a batch of keys; the rest allows for a busy machine.
  static constexpr std::chrono::milliseconds silentReceiverHandling{100};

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
