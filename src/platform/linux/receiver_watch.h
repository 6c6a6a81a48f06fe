// Tells when the window that gets the keys has handled every key sent to it so far.
//
// The signal is the receiver's own: a window that answers pings (`_NET_WM_PING`, as the windows of
// the common toolkits do) answers one sent after the keys only once it has handled them, and every
// change of the keymap before them. The answer is seen through the server's RECORD extension.
//
// A client that answers no ping gives no such signal. Reading the keymap is none: Xlib, for one,
// reads it when it takes a change notice off the wire, ahead of the keys queued before the notice,
// and again at any key after a change. Changing the keymap under such a client can change what
// keys that it has not yet handled mean, so the typist leaves the keys of its latest batch alone.
//
// Records, from every client, only the requests that send events. The recording runs on a
// connection of its own, which does nothing else.
//
// Used by one thread at a time.
#pragma once

#include <xcb/record.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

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

  // Records from now on. Nothing when the server cannot record.
  static std::unique_ptr<ReceiverWatch> start(const XConnection& control, XConnection recording);
  ~ReceiverWatch();

  ReceiverWatch(const ReceiverWatch&) = delete;
  ReceiverWatch& operator=(const ReceiverWatch&) = delete;

  // Who gets the keys now.
  Receiver receiver() const;

  // Waits until a receiver that answers pings has handled every key sent so far. True at once
  // when nobody gets the keys. False for a silent receiver, when `patience` runs out first, or when
  // a connection breaks.
  [[nodiscard]] bool awaitKeysHandled(std::chrono::milliseconds patience);

 private:
  ReceiverWatch(const XConnection& control, XConnection recording, xcb_record_context_t context);

  // The window that gets the keys, if a client's window does.
  std::optional<xcb_window_t> receivingWindow() const;
  // The client's top-level window up from `window`, when it answers pings.
  std::optional<xcb_window_t> pingableTopLevel(xcb_window_t window) const;
  // Takes in what has been recorded so far. False when the recording ended.
  bool drain();
  void take(const xcb_record_enable_context_reply_t& reply);

  const XConnection& control_;
  XConnection recording_;
  xcb_record_context_t context_;
  xcb_atom_t protocols_;
  xcb_atom_t ping_;
  unsigned int sequence_ = 0;
  std::uint32_t lastPing_;
  std::set<std::uint32_t> pongs_;
};

}  // namespace zavo
