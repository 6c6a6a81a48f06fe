#include "platform/linux/receiver_watch.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <span>

#include "platform/linux/xcb_xkb.h"

namespace zavo {
namespace {

// The categories of recorded data.
constexpr std::uint8_t fromClient = 1;
constexpr std::uint8_t startOfData = 4;
constexpr std::uint8_t endOfData = 5;

constexpr std::uint8_t sendEvent = 25;
// Far from the server times that window managers put into their pings.
constexpr std::uint32_t firstPing = 0xf0000000;

std::uint32_t word(const std::uint8_t* bytes, bool swap) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return swap ? __builtin_bswap32(value) : value;
}

}  // namespace

std::unique_ptr<ReceiverWatch> ReceiverWatch::start(const XConnection& control,
                                                    XConnection recording) {
  const auto* xkb = xcb_get_extension_data(control.get(), &xcb_xkb_id);
  if (!control.hasExtension(&xcb_record_id) || xkb == nullptr || !xkb->present) return nullptr;

  const xcb_record_context_t context = xcb_generate_id(control.get());
  const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
  xcb_record_range_t range{};
  range.core_requests = {sendEvent, sendEvent};
  range.ext_requests = {{xkb->major_opcode, xkb->major_opcode}, {XCB_XKB_GET_MAP, XCB_XKB_SET_MAP}};
  if (control.check(xcb_record_create_context_checked(control.get(), context, 0, 1, 1, &everyone,
                                                       &range)))
    return nullptr;

  std::unique_ptr<ReceiverWatch> watch(
      new ReceiverWatch(control, std::move(recording), context, xkb->major_opcode));
  watch->sequence_ = xcb_record_enable_context(watch->recording_.get(), context).sequence;
  xcb_flush(watch->recording_.get());
  // Recording has begun once the server says so.
  XReply<xcb_record_enable_context_reply_t> first(xcb_record_enable_context_reply(
      watch->recording_.get(), xcb_record_enable_context_cookie_t{watch->sequence_}, nullptr));
  if (!first || first->category != startOfData) return nullptr;
  return watch;
}

ReceiverWatch::ReceiverWatch(const XConnection& control, XConnection recording,
                             xcb_record_context_t context, std::uint8_t xkbOpcode)
    : control_(control),
      recording_(std::move(recording)),
      context_(context),
      xkbOpcode_(xkbOpcode),
      protocols_(control.atom("WM_PROTOCOLS")),
      ping_(control.atom("_NET_WM_PING")),
      ownBase_(xcb_get_setup(control.get())->resource_id_base),
      lastPing_(firstPing) {}

ReceiverWatch::~ReceiverWatch() {
  // The recording connection closes with this object; the context belongs to the control one.
  xcb_record_disable_context(control_.get(), context_);
  xcb_record_free_context(control_.get(), context_);
  control_.sync();
}

bool ReceiverWatch::awaitKeysHandled(std::size_t changes, std::chrono::milliseconds patience) {
  const auto receiver = findReceiver();
  fprintf(stderr, "DEBUG receiver %x pingable %x\n", receiver ? receiver->client : 0, receiver && receiver->pingable ? *receiver->pingable : 0);
  if (!receiver) return true;
  if (receiver->pingable) {
    const std::uint32_t token = ++lastPing_;
    xcb_client_message_event_t ping{.response_type = XCB_CLIENT_MESSAGE,
                                    .format = 32,
                                    .window = *receiver->pingable,
                                    .type = protocols_};
    ping.data.data32[0] = ping_;
    ping.data.data32[1] = token;
    ping.data.data32[2] = *receiver->pingable;
    xcb_send_event(control_.get(), 0, *receiver->pingable, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ping));
    xcb_flush(control_.get());
    return await([&] { return pongs_.contains(token); }, patience);
  }
  return await(
      [&] {
        const auto read = lastRead_.find(receiver->client);
        return changesSeen_ >= changes && read != lastRead_.end() && read->second >= changes;
      },
      patience);
}

std::optional<ReceiverWatch::Receiver> ReceiverWatch::findReceiver() const {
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
  // The server's own windows, such as the root, have the base 0.
  const std::uint32_t client = window & ~xcb_get_setup(x)->resource_id_mask;
  if (client == 0) return std::nullopt;
  return Receiver{.client = client, .pingable = pingableTopLevel(window)};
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

bool ReceiverWatch::await(const auto& condition, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (!drain()) return false;
    if (condition()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{.fd = xcb_get_file_descriptor(recording_.get()), .events = POLLIN};
    if (poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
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
  // One reply may hold several requests of one client, each with its length in 4-byte units.
  while (end - cursor >= 4) {
    std::uint16_t units;
    std::memcpy(&units, cursor + 2, sizeof units);
    std::size_t length = 4 * std::size_t{swap ? __builtin_bswap16(units) : units};
    // A big request gives its length in the next four bytes.
    if (length == 0 && end - cursor >= 8) length = 4 * std::size_t{word(cursor + 4, swap)};
    if (length == 0 || static_cast<std::size_t>(end - cursor) < length) return;
    takeRequest(reply.xid_base, cursor, length, swap);
    cursor += length;
  }
}

void ReceiverWatch::takeRequest(std::uint32_t client, const std::uint8_t* request,
                                std::size_t length, bool swap) {
  const std::uint8_t major = request[0];
  const std::uint8_t minor = request[1];
  if (major == xkbOpcode_ && minor == XCB_XKB_SET_MAP && client == ownBase_) {
    ++changesSeen_;
  } else if (major == xkbOpcode_ && minor == XCB_XKB_GET_MAP) {
    lastRead_[client] = changesSeen_;
  } else if (major == sendEvent && length >= 44) {
    // A pong is the ping sent back to the root window.
    const std::uint8_t* event = request + 12;
    if ((event[0] & 0x7f) == XCB_CLIENT_MESSAGE && word(request + 4, swap) == control_.root() &&
        word(event + 8, swap) == protocols_ && word(event + 12, swap) == ping_)
      pongs_.insert(word(event + 16, swap));
  }
}

}  // namespace zavo
