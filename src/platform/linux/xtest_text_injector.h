// Types into the focused window with XTEST key events, on X connections of its own.
//
// A character that the layout has is typed with its key, with or without Shift as the current
// group and locks require. The others are lent spare keycodes, a batch at a time. A keycode is
// bound anew only once the receiver has handled the keys sent on it before: at the end the keymap
// is given back as it was, also after a failure. Nothing goes through the clipboard.
//
// A receiver that answers pings shows when it has handled a batch: the keymap changes again only
// once it has answered a ping sent after the batch's keys. One that answers none, such as xterm,
// may read a change of the keymap ahead of keys still queued, so its batches go to several
// disjoint sets of keycodes in turn. Such a receiver gets each change behind the keys sent before
// it, and reads the keymap after it. Every batch's keys are followed at once by a change of one
// more spare key, the mark, which no character is bound to: a set is rebound only once
// `silentReceiverHandling` has passed since the receiver first read the keymap after the mark
// that followed the set's previous batch. However late the receiver was scheduled, it was running
// then and had got to that batch; the moment allows for the keys that it held unhandled. While one
// set waits out its moment the others carry the next batches. Once the last batch has its mark the
// text is answered: the keys stay lent until the receiver has had its moment after it, and a next
// text for the same window goes on with them meanwhile. A text for another window waits until
// they are back.
//
// `stop` cuts a text short at its next key, and refuses every later one, for quitting: the keymap
// is given back once the receiver has handled the keys that it got, or after `stoppingPatience`,
// and `inject` throws `injectionFailed`.
//
// Any thread; calls are serialised. `inject` returns once the server has taken every key event,
// which takes as long as the receiver needs to read each batch's keymap: run it off any thread that
// a receiver on this display waits for, such as a toolkit's.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/file_descriptor.h"
#include "platform/linux/x_connection.h"
#include "platform/text_injector.h"

namespace zavo {

class XTestMacTextInjector final : public MacTextInjector {
 public:
  // How long the receiver may take to read one batch's keymap, or to answer a ping. A receiver that
  // is busy with the previous batch reads it only after that, so this bounds a stall, not the pace.
  static constexpr std::chrono::seconds receiverPatience{10};
  // How long after a receiver that answers no ping first read the keymap behind a batch's keys
  // their keycodes may be bound to other characters. A running client handles a batch of keys in
  // well under a millisecond; the rest allows for its being preempted on a busy machine.
  static constexpr std::chrono::milliseconds silentReceiverHandling{100};
  // How many sets of spare keys a silent receiver's batches rotate over: enough that short texts
  // one after another go on on the others while one waits out its moment. A long text goes no
  // faster with more, since each moment starts right after its batch. Every client of the display
  // reads the keymap again at each change, and each batch makes two, its binding and its mark:
  // more sets mean smaller batches and more changes for the same text, and 1,500 changes for
  // 20,000 characters kept the window manager from mapping a new window for over 30 s.
  static constexpr std::size_t silentReceiverSets = 4;
  // How long typing that was stopped waits for the receiver before it gives the keymap back.
  static constexpr std::chrono::milliseconds stoppingPatience{200};

  // `display` as for `XConnection::open`. `permission` must outlive the injector.
  explicit XTestMacTextInjector(const MacAccessibilityPermissionProvider& permission,
                                std::string display = {});
  // Gives back what is still lent, once the receiver has handled it or `stoppingPatience` has
  // passed.
  ~XTestMacTextInjector() override;
  XTestMacTextInjector(const XTestMacTextInjector&) = delete;
  XTestMacTextInjector& operator=(const XTestMacTextInjector&) = delete;

  HelperAccessibilityPermission permission() const override { return permission_.current(); }
  void inject(std::string_view text) override;
  void stop() override;

 private:
  struct Typing;

  // The run that the last text of a silent receiver left, when it can go on for this one.
  // Otherwise waits until its keys are back.
  std::unique_ptr<Typing> takeLent();
  void lend(std::unique_ptr<Typing> typing);
  // The thread that gives lent keys back.
  void returnLentKeys();

  const MacAccessibilityPermissionProvider& permission_;
  const std::string display_;
  std::mutex lock_;
  std::atomic<bool> stopped_ = false;
  // Readable once `stop` has been called, which ends the waits for the receiver.
  FileDescriptor wake_;

  std::mutex lentLock_;
  std::condition_variable lentChanged_;
  std::unique_ptr<Typing> lent_;
  bool ending_ = false;
  std::optional<std::chrono::steady_clock::time_point> stoppedAt_;
  // Last: it uses the rest.
  std::thread returner_;
};

}  // namespace zavo
