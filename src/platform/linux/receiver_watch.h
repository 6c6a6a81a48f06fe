// Tells when the window that gets the keys has handled every key sent to it so far, from the
// receiver's own signals, which the server's RECORD extension shows:
//
// - A window that answers pings (`_NET_WM_PING`, as the common toolkits' windows do) answers one
//   sent after the keys only once it has handled them, and every change of the keymap before them.
// - Other clients read the keymap lazily, when they meet the first key after a change, as Xlib
//   does. Once such a client has read the keymap after a change, it turns the following keys into
//   text with that keymap, until the next change, which comes after them.
//
// A change of the keymap is only safe once the receiver has handled the keys that the keymap
// before it typed; this is how the typist knows.
//
// Records, from every client, only the requests that send events and those of XKB that read and
// change the keymap. The recording runs on a connection of its own, which does nothing else.
//
// Used by one thread at a time.
#pragma once

#include <xcb/record.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/linux/x_connection.h"

namespace zavo {

class ReceiverWatch {
 public:
  // Records from now on, and looks for the receiver. Nothing when the server cannot record.
  static std::unique_ptr<ReceiverWatch> start(const XConnection& control, XConnection recording);
  ~ReceiverWatch();

  ReceiverWatch(const ReceiverWatch&) = delete;
  ReceiverWatch& operator=(const ReceiverWatch&) = delete;

  // Waits until the receiver has handled every key sent so far, `changes` being the number of
  // changes that `control` has made to the keymap since the start. True at once when no client's
  // window gets the keys. False when `patience` runs out first or the connection breaks.
  [[nodiscard]] bool awaitKeysHandled(std::size_t changes, std::chrono::milliseconds patience);

 private:
  struct Receiver {
    std::uint32_t client = 0;
    // The receiver's top-level window, when it answers pings.
    std::optional<xcb_window_t> pingable;
  };

  ReceiverWatch(const XConnection& control, XConnection recording, xcb_record_context_t context,
                std::uint8_t xkbOpcode);

  std::optional<Receiver> findReceiver() const;
  std::optional<xcb_window_t> pingableTopLevel(xcb_window_t window) const;
  bool await(const auto& condition, std::chrono::milliseconds patience);
  // Takes in what has been recorded so far. False when the recording ended.
  bool drain();
  void take(const xcb_record_enable_context_reply_t& reply);
  void takeRequest(std::uint32_t client, const std::uint8_t* request, std::size_t length,
                   bool swap);

  const XConnection& control_;
  XConnection recording_;
  xcb_record_context_t context_;
  std::uint8_t xkbOpcode_;
  xcb_atom_t protocols_;
  xcb_atom_t ping_;
  unsigned int sequence_ = 0;
  std::uint32_t ownBase_;
  std::optional<Receiver> receiver_;

  std::size_t changesSeen_ = 0;
  // For each client that read the keymap, how many of our changes had passed then.
  std::map<std::uint32_t, std::size_t> lastRead_;
  std::uint32_t lastPing_;
  std::set<std::uint32_t> pongs_;
};

}  // namespace zavo
