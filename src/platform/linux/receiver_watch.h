// Tells when the window that gets the keys has handled every key sent to it so far.
//
// The signal is the receiver's own: a window that answers pings (`_NET_WM_PING`, as the windows of
// the common toolkits do) answers one sent after the keys only once it has handled them, and every
// change of the keymap before them. The answer is seen through the server's RECORD extension.
//
// A client that answers no ping gives a weaker one: it reads the keymap again after a change, and
// the change notice reaches it behind every key sent before the change. A read after a change
// shows that the receiver is running and about to handle those keys, or has; it may still hold
// some of them unhandled (Xlib, for one, reads the keymap as soon as it takes a notice off the
// wire, ahead of keys queued before the notice), and xterm reads the keymap a dozen times for one
// change, so a read seen after a change may still belong to an earlier one. The typist therefore
// leaves the keys of its latest batches alone, and rebinds earlier ones only once a moment has
// passed since the receiver first read the keymap after the change that followed them.
//
// Records, from every client, only the requests that send events, read the keymap or change it.
// The recording runs on a connection of its own, which does nothing else.
//
// Used by one thread at a time.
#pragma once

#include <xcb/record.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/linux/x_connection.h"

namespace zavo {

class ReceiverWatch {
 public:
  enum class Receiver {
    // No client's window has the focus, so no one gets the keys.
    nobody,
    answersPings,
    silent,
  };

  // Records from now on. Nothing when the server cannot record. Every wait ends early, with false,
  // once `stop` (a descriptor that stays readable once it is) becomes readable.
  static std::unique_ptr<ReceiverWatch> start(const XConnection& control, XConnection recording,
                                              int stop);
  ~ReceiverWatch();

  ReceiverWatch(const ReceiverWatch&) = delete;
  ReceiverWatch& operator=(const ReceiverWatch&) = delete;

  // From now on the waits run their course however `stop` stands: for giving the keymap back once
  // typing has been stopped.
  void ignoreStop() { stop_ = -1; }

  // Who gets the keys now.
  Receiver receiver() const;
  // The window that gets the keys, if a client's window does.
  std::optional<xcb_window_t> receivingWindow() const;

  // Waits until a receiver that answers pings has handled every key sent so far. True at once
  // when nobody gets the keys. False for a silent receiver, when `patience` runs out first, or when
  // a connection breaks.
  [[nodiscard]] bool awaitKeysHandled(std::chrono::milliseconds patience);

  // Waits until `settle` has passed since the receiver first read the keymap after the `change`-th
  // change of it that the control connection has made since the watch started (counting from
  // one). True at once when nobody gets the keys. False when `patience` runs out first, or when a
  // connection breaks.
  [[nodiscard]] bool awaitKeymapRead(std::size_t change, std::chrono::milliseconds settle,
                                     std::chrono::milliseconds patience);
  // Without waiting: when the client of `window` first read the keymap after the `change`-th
  // change, if it has.
  std::optional<std::chrono::steady_clock::time_point> keymapReadAfter(xcb_window_t window,
                                                                       std::size_t change);

 private:
  ReceiverWatch(const XConnection& control, XConnection recording, xcb_record_context_t context,
                int stop);

  // The client's top-level window up from `window`, when it answers pings.
  std::optional<xcb_window_t> pingableTopLevel(xcb_window_t window) const;
  std::optional<std::chrono::steady_clock::time_point> firstReadAfter(xcb_window_t window,
                                                                      std::size_t change) const;
  // Takes in what has been recorded so far. False when the recording ended.
  bool drain();
  // Drains until the time that `until` gives, once it gives one, has come; false when `patience`
  // runs out first or the recording ends.
  template <typename Until>
  bool awaitRecorded(Until until, std::chrono::milliseconds patience);
  void take(const xcb_record_enable_context_reply_t& reply);

  const XConnection& control_;
  XConnection recording_;
  int stop_;
  xcb_record_context_t context_;
  xcb_atom_t protocols_;
  xcb_atom_t ping_;
  unsigned int sequence_ = 0;
  std::uint32_t lastPing_;
  std::set<std::uint32_t> pongs_;
  std::uint8_t xkbOpcode_;
  // Changes of the keymap by the control connection, as recorded so far.
  std::size_t changes_ = 0;
  // Per client, by its resource id base, when each change was first followed by a read of the
  // keymap, as taken in here: the first entry is for the first change.
  std::map<std::uint32_t, std::vector<std::chrono::steady_clock::time_point>> keymapReads_;
};

}  // namespace zavo
