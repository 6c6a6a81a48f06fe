#include "platform/linux/receiver_watch.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/linux/xcb_xkb.h"

namespace zavo {
namespace {

// The categories of recorded data.
constexpr std::uint8_t fromClient = 1;
constexpr std::uint8_t startOfData = 4;
constexpr std::uint8_t endOfData = 5;

constexpr std::uint8_t sendEvent = 25;
constexpr std::uint8_t getKeyboardMapping = 101;
constexpr std::uint8_t xkbGetMap = 8;
constexpr std::uint8_t xkbSetMap = 9;
// Far from the server times that window managers put into their pings.
constexpr std::uint32_t firstPing = 0xf0000000;

std::uint32_t word(const std::uint8_t* bytes, bool swap) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return swap ? __builtin_bswap32(value) : value;
}

std::uint16_t halfWord(const std::uint8_t* bytes, bool swap) {
  std::uint16_t value;
  std::memcpy(&value, bytes, sizeof value);
  return swap ? __builtin_bswap16(value) : value;
}

}  // namespace

std::unique_ptr<ReceiverWatch> ReceiverWatch::start(const XConnection& control,
                                                    XConnection recording, int stop) {
  if (!control.hasExtension(&xcb_record_id) || !control.hasExtension(&xcb_xkb_id)) return nullptr;
  const std::uint8_t xkb = xcb_get_extension_data(control.get(), &xcb_xkb_id)->major_opcode;

  const xcb_record_context_t context = xcb_generate_id(control.get());
  const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
  // Pings and pongs; the core read of the keymap; XKB's read and change of it.
  xcb_record_range_t ranges[3]{};
  ranges[0].core_requests = {sendEvent, sendEvent};
  ranges[1].core_requests = {getKeyboardMapping, getKeyboardMapping};
  ranges[2].ext_requests = {.major = {xkb, xkb}, .minor = {xkbGetMap, xkbSetMap}};
  if (control.check(
          xcb_record_create_context_checked(control.get(), context, 0, 1, 3, &everyone, ranges)))
    return nullptr;

  std::unique_ptr<ReceiverWatch> watch(
      new ReceiverWatch(control, std::move(recording), context, stop));
  watch->sequence_ = xcb_record_enable_context(watch->recording_.get(), context).sequence;
  xcb_flush(watch->recording_.get());
  // Recording has begun once the server says so.
  XReply<xcb_record_enable_context_reply_t> first(xcb_record_enable_context_reply(
      watch->recording_.get(), xcb_record_enable_context_cookie_t{watch->sequence_}, nullptr));
  if (!first || first->category != startOfData) return nullptr;
  return watch;
}

ReceiverWatch::ReceiverWatch(const XConnection& control, XConnection recording,
                             xcb_record_context_t context, int stop)
    : control_(control),
      recording_(std::move(recording)),
      stop_(stop),
      context_(context),
      protocols_(control.atom("WM_PROTOCOLS")),
      ping_(control.atom("_NET_WM_PING")),
      lastPing_(firstPing),
      xkbOpcode_(xcb_get_extension_data(control.get(), &xcb_xkb_id)->major_opcode) {}

ReceiverWatch::~ReceiverWatch() {
  // The recording connection closes with this object; the context belongs to the control one.
  xcb_record_disable_context(control_.get(), context_);
  xcb_record_free_context(control_.get(), context_);
  control_.sync();
}

ReceiverWatch::Receiver ReceiverWatch::receiver() const {
  const auto window = receivingWindow();
  if (!window) return Receiver::nobody;
  return pingableTopLevel(*window) ? Receiver::answersPings : Receiver::silent;
}

bool ReceiverWatch::awaitKeysHandled(std::chrono::milliseconds patience) {
  const auto window = receivingWindow();
  if (!window) return true;
  const auto topLevel = pingableTopLevel(*window);
  if (!topLevel) return false;

  const std::uint32_t token = ++lastPing_;
  xcb_client_message_event_t ping{
      .response_type = XCB_CLIENT_MESSAGE, .format = 32, .window = *topLevel, .type = protocols_};
  ping.data.data32[0] = ping_;
  ping.data.data32[1] = token;
  ping.data.data32[2] = *topLevel;
  xcb_send_event(control_.get(), 0, *topLevel, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&ping));
  xcb_flush(control_.get());

  return awaitRecorded(
      [&]() -> std::optional<std::chrono::steady_clock::time_point> {
        if (!pongs_.contains(token)) return std::nullopt;
        return std::chrono::steady_clock::time_point{};
      },
      patience);
}

bool ReceiverWatch::awaitKeymapRead(std::size_t change, std::chrono::milliseconds settle,
                                    std::chrono::milliseconds patience) {
  const auto window = receivingWindow();
  if (!window) return true;
  return awaitRecorded(
      [&]() -> std::optional<std::chrono::steady_clock::time_point> {
        const auto read = firstReadAfter(*window, change);
        if (!read) return std::nullopt;
        return *read + settle;
      },
      patience);
}

std::optional<std::chrono::steady_clock::time_point> ReceiverWatch::keymapReadAfter(
    xcb_window_t window, std::size_t change) {
  if (!drain()) return std::nullopt;
  return firstReadAfter(window, change);
}

std::optional<std::chrono::steady_clock::time_point> ReceiverWatch::firstReadAfter(
    xcb_window_t window, std::size_t change) const {
  const std::uint32_t client = window & ~xcb_get_setup(control_.get())->resource_id_mask;
  const auto reads = keymapReads_.find(client);
  if (change == 0 || reads == keymapReads_.end() || reads->second.size() < change)
    return std::nullopt;
  return reads->second[change - 1];
}

template <typename Until>
bool ReceiverWatch::awaitRecorded(Until until, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (!drain()) return false;
    const auto now = Clock::now();
    const auto done = until();
    if (done && *done <= now) return true;
    const auto wake = done ? std::min(*done, deadline) : deadline;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    if (now >= deadline) return false;
    pollfd readable[2]{{.fd = xcb_get_file_descriptor(recording_.get()), .events = POLLIN},
                       {.fd = stop_, .events = POLLIN}};
    if (poll(readable, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    if (readable[1].revents != 0) return false;
  }
}

std::optional<xcb_window_t> ReceiverWatch::receivingWindow() const {
  xcb_connection_t* x = control_.get();
  auto focus = xReply(control_, xcb_get_input_focus_reply, xcb_get_input_focus(x));
  if (!focus || focus->focus == XCB_NONE) return std::nullopt;
  xcb_window_t window =
      focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ? control_.root() : focus->focus;
  // Keys go to the window under the pointer when it lies inside the focus window. Windows nest a
  // few levels deep; the bound only guards against a server that lies.
  for (int depth = 0; depth < 32; ++depth) {
    auto pointer = xReply(control_, xcb_query_pointer_reply, xcb_query_pointer(x, window));
    if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE) break;
    window = pointer->child;
  }
  // The server's own windows, such as the root, belong to no client.
  if ((window & ~xcb_get_setup(x)->resource_id_mask) == 0) return std::nullopt;
  return window;
}

std::optional<xcb_window_t> ReceiverWatch::pingableTopLevel(xcb_window_t window) const {
  xcb_connection_t* x = control_.get();
  // The client's top-level window is the first one up the tree that names its protocols.
  for (int depth = 0; depth < 32 && window != control_.root(); ++depth) {
    auto property = xReply(control_, xcb_get_property_reply,
                           xcb_get_property(x, 0, window, protocols_, XCB_ATOM_ATOM, 0, 64));
    if (property && property->format == 32 && property->value_len > 0) {
      const std::span atoms(static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get())),
                            property->value_len);
      if (std::ranges::find(atoms, ping_) != atoms.end()) return window;
      return std::nullopt;
    }
    auto tree = xReply(control_, xcb_query_tree_reply, xcb_query_tree(x, window));
    if (!tree) break;
    window = tree->parent;
  }
  return std::nullopt;
}

bool ReceiverWatch::drain() {
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(recording_.get(), sequence_, &reply, &error))
      return recording_.healthy();
    XReply<xcb_generic_error_t> failure(error);
    XReply<xcb_record_enable_context_reply_t> data(
        static_cast<xcb_record_enable_context_reply_t*>(reply));
    if (!data || data->category == endOfData) return false;
    take(*data);
  }
}

void ReceiverWatch::take(const xcb_record_enable_context_reply_t& reply) {
  if (reply.category != fromClient) return;
  const auto* cursor = xcb_record_enable_context_data(&reply);
  const auto* end = cursor + xcb_record_enable_context_data_length(&reply);
  const bool swap = reply.client_swapped != 0;
  const bool fromControl = reply.xid_base == xcb_get_setup(control_.get())->resource_id_base;
  // One reply may hold several requests of one client, in the order that the server took them.
  while (end - cursor >= 4) {
    std::size_t length = std::size_t{halfWord(cursor + 2, swap)} * 4;
    // A big request gives its length in the word after.
    if (length == 0 && end - cursor >= 8) length = std::size_t{word(cursor + 4, swap)} * 4;
    if (length < 4 || static_cast<std::size_t>(end - cursor) < length) return;
    const std::uint8_t major = cursor[0];
    const std::uint8_t minor = cursor[1];
    // A pong is the ping sent back to the root window.
    const std::uint8_t* event = cursor + 12;
    if (major == sendEvent && length == 44 && (event[0] & 0x7f) == XCB_CLIENT_MESSAGE &&
        word(cursor + 4, swap) == control_.root() && word(event + 8, swap) == protocols_ &&
        word(event + 12, swap) == ping_)
      pongs_.insert(word(event + 16, swap));
    else if (major == xkbOpcode_ && minor == xkbSetMap && fromControl)
      ++changes_;
    else if (major == getKeyboardMapping || (major == xkbOpcode_ && minor == xkbGetMap))
      keymapReads_[reply.xid_base].resize(changes_, std::chrono::steady_clock::now());
    cursor += length;
  }
}

}  // namespace zavo
