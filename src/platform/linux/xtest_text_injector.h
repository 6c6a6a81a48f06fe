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
// sets of keycodes in turn. Such a receiver gets each change behind the keys sent before it, and
// reads the keymap after it: a set is rebound only once the receiver has read the keymap after the
// change that followed the set's previous batch, and then read it no more for
// `silentReceiverHandling`. However late the receiver was scheduled, it was running then and had
// got to that batch; the moment of quiet allows for the keys that it held unhandled. At the end
// the other set changes once more, so that the last batch too has a change behind it.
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
  // How long the receiver may take to read one batch's keymap, or to answer a ping. A receiver that
  // is busy with the previous batch reads it only after that, so this bounds a stall, not the pace.
  static constexpr std::chrono::seconds receiverPatience{10};
  // How long a receiver that answers no ping must have stopped reading the keymap, after it read
  // it behind a batch's keys, before their keycodes are bound to other characters. A running
  // client handles a batch of keys in well under a millisecond; the rest allows for its being
  // preempted on a busy machine.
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
