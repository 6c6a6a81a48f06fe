// The helper from its start until its control port accepts and the window manager has its main
// window, and its orderly stop after that, against a bare window of the same toolkit started and
// ended the same way. The helper should be ready within 500 ms.
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/child_process.h"
#include "comparison.h"
#include "platform/linux/x_connection.h"
#include "support/raw_peer.h"

namespace zavo {
namespace {

const std::filesystem::path programs = BUILT_PROGRAMS;

// The windows that the window manager lists.
std::set<xcb_window_t> managedWindows(const XConnection& x) {
  const auto atom =
      xReply(x, xcb_intern_atom_reply, xcb_intern_atom(x.get(), 0, 16, "_NET_CLIENT_LIST"));
  if (!atom) throw std::runtime_error("no window manager");
  const auto list =
      xReply(x, xcb_get_property_reply,
             xcb_get_property(x.get(), 0, x.root(), atom->atom, XCB_ATOM_WINDOW, 0, 1024));
  if (!list) return {};
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
  return {windows, windows + xcb_get_property_value_length(list.get()) / 4};
}

void startUntilShown(const std::filesystem::path& program, bool listens) {
  static const auto x = XConnection::open();
  if (!x) throw std::runtime_error("no display");
  const auto before = managedWindows(*x);
  auto child = ChildProcess::start({.program = program});
  const auto deadline = currentUptime() + 10s;
  const auto ready = [&] {
    if (std::ranges::includes(before, managedWindows(*x))) return false;
    RawPeer peer;
    return !listens || peer.connect(5910);
  };
  while (!ready()) {
    if (currentUptime() > deadline) throw std::runtime_error("not ready: " + program.string());
    std::this_thread::sleep_for(1ms);
  }
  kill(child.pid(), SIGTERM);
  if (!child.waitUntil(currentUptime() + 10s)) throw std::runtime_error("did not stop");
  // Until the window manager has let go of the window, whose id the next program may get.
  while (!std::ranges::includes(before, managedWindows(*x))) {
    if (currentUptime() > deadline + 10s) throw std::runtime_error("the window stayed");
    std::this_thread::sleep_for(1ms);
  }
}

const bool starting = addRow(
    "Start the helper until it listens and shows its window, then stop it",
    [](benchmark::State& state) {
      compare(state, {[] { startUntilShown(programs / "ZavoMacHelper", true); }, "a bare Qt window",
                      [] { startUntilShown(programs / "bench_bare_window", false); }});
    });

}  // namespace
}  // namespace zavo
