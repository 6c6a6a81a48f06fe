#include "platform/linux/x_connection.h"

#include <cstring>

namespace zavo {

std::optional<XConnection> XConnection::open(const std::string& display) {
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(
      xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
  // A failed connect still returns an object, which must be disconnected.
  if (xcb_connection_has_error(connection.get())) return std::nullopt;

  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped)
    xcb_screen_next(&screens);
  if (screens.rem == 0) return std::nullopt;
  return XConnection(std::move(connection), screens.data);
}

std::optional<std::uint8_t> XConnection::extensionEventBase(xcb_extension_t* extension) const {
  const auto* data = xcb_get_extension_data(get(), extension);
  if (data == nullptr || !data->present) return std::nullopt;
  return data->first_event;
}

bool XConnection::hasExtension(xcb_extension_t* extension) const {
  return extensionEventBase(extension).has_value();
}

bool XConnection::hasExtension(const std::string& name) const {
  auto cookie = xcb_query_extension(get(), static_cast<std::uint16_t>(name.size()), name.data());
  auto reply = xReply(*this, xcb_query_extension_reply, cookie);
  return reply && reply->present;
}

bool XConnection::isXwayland() const { return hasExtension("XWAYLAND"); }

void XConnection::sync() const {
  // Any request with a reply works; the input focus is the cheapest.
  XReply<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
}

std::optional<XError> XConnection::check(xcb_void_cookie_t cookie) const {
  XReply<xcb_generic_error_t> failure(xcb_request_check(get(), cookie));
  if (!failure) return std::nullopt;
  return XError{failure->error_code, failure->major_code, failure->minor_code};
}

xcb_atom_t XConnection::atom(const std::string& name, bool onlyIfExists) const {
  auto cookie = xcb_intern_atom(get(), onlyIfExists ? 1 : 0,
                                static_cast<std::uint16_t>(name.size()), name.data());
  auto reply = xReply(*this, xcb_intern_atom_reply, cookie);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace zavo
