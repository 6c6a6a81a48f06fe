// One owned connection to the X server, and the small helpers that make XCB's errors values.
//
// XCB connections may be shared between threads, but each facility opens its own, so that one
// that blocks on a reply holds up nobody else. Every X resource that a facility makes has one
// owner whose destructor frees it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

namespace zavo {

// A reply or an error that XCB allocated, freed with `free`.
struct XFree {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <class Reply>
using XReply = std::unique_ptr<Reply, XFree>;

// An X protocol error: its code, and the major and minor opcode of the request it answers.
struct XError {
  std::uint8_t code = 0;
  std::uint8_t majorOpcode = 0;
  std::uint16_t minorOpcode = 0;
};

class XConnection {
 public:
  // Connects to `display`, or to $DISPLAY when it is empty. Nothing when no server answers.
  static std::optional<XConnection> open(const std::string& display = {});

  XConnection(XConnection&&) noexcept = default;
  XConnection& operator=(XConnection&&) noexcept = default;

  xcb_connection_t* get() const { return connection_.get(); }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return screen_->root; }

  // Whether the server offers the extension (for one whose id XCB gives, such as `xcb_randr_id`),
  // and its first event number.
  std::optional<std::uint8_t> extensionEventBase(xcb_extension_t* extension) const;
  bool hasExtension(xcb_extension_t* extension) const;
  bool hasExtension(const std::string& name) const;

  // Xwayland answers the protocol but shows no real screen and takes no synthetic input.
  bool isXwayland() const;

  // False once the server has gone or broken the connection.
  bool healthy() const { return xcb_connection_has_error(get()) == 0; }

  // Waits for the server to have handled every request sent so far.
  void sync() const;

  // Sends a request whose success matters and waits for the verdict.
  std::optional<XError> check(xcb_void_cookie_t cookie) const;

  // Interns an atom, or returns XCB_ATOM_NONE when the server refuses.
  xcb_atom_t atom(const std::string& name, bool onlyIfExists = false) const;

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
  };

  XConnection(std::unique_ptr<xcb_connection_t, Disconnect> connection, const xcb_screen_t* screen)
      : connection_(std::move(connection)), screen_(screen) {}

  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  const xcb_screen_t* screen_ = nullptr;
};

// Waits for the reply to `cookie`. On an error the reply is empty and `error`, when given, says
// which.
template <class Reply, class Cookie>
XReply<Reply> xReply(const XConnection& connection,
                     Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                     Cookie cookie, XError* error = nullptr) {
  xcb_generic_error_t* raw = nullptr;
  XReply<Reply> reply(fetch(connection.get(), cookie, &raw));
  XReply<xcb_generic_error_t> failure(raw);
  if (failure && error) *error = {failure->error_code, failure->major_code, failure->minor_code};
  if (failure) reply.reset();
  return reply;
}

}  // namespace zavo
