// The built helper as its user meets it, beside the smallest program of the same toolkit that
// shows a window: how long from its start until it listens on its control port and has painted
// its main window, and what it costs while it idles with that window open.
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "base/child_process.h"
#include "comparison.h"
#include "platform/linux/x_connection.h"
#include "support/raw_peer.h"

namespace zavo {
namespace {

const std::filesystem::path programs = BUILT_PROGRAMS;
constexpr std::uint16_t controlPort = 5910;
constexpr int starts = 10;
constexpr Seconds readyPatience = 20s;
constexpr Seconds settling = 3s;
constexpr Seconds idleSpan = 30s;
constexpr Seconds startTarget = 0.5s;
constexpr double idleCoreTarget = 0.005;
constexpr double residentTargetMiB = 100;
// Smaller than the home window may ever be and larger than any other window of the helper.
constexpr int mainWindowWidth = 500;
constexpr int mainWindowHeight = 400;

const XConnection& display() {
  static const auto x = XConnection::open();
  if (!x) throw std::runtime_error("no display");
  return *x;
}

// The windows that the window manager lists.
std::set<xcb_window_t> managedWindows() {
  const XConnection& x = display();
  const xcb_atom_t list = x.atom("_NET_CLIENT_LIST");
  const auto reply = xReply(x, xcb_get_property_reply,
                            xcb_get_property(x.get(), 0, x.root(), list, XCB_ATOM_WINDOW, 0, 1024));
  if (!reply) return {};
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
}

struct Picture {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int rootX, int rootY) const {
    return pixels[static_cast<std::size_t>(rootY - y) * width + (rootX - x)];
  }
};

// What a window or the whole screen shows, with its place on the screen. Nothing while the window
// is not viewable.
std::optional<Picture> grab(xcb_window_t window) {
  const XConnection& x = display();
  const auto geometry = xReply(x, xcb_get_geometry_reply, xcb_get_geometry(x.get(), window));
  const auto place = xReply(x, xcb_translate_coordinates_reply,
                            xcb_translate_coordinates(x.get(), window, x.root(), 0, 0));
  if (!geometry || !place) return std::nullopt;
  const auto image = xReply(x, xcb_get_image_reply,
                            xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0u));
  if (!image) return std::nullopt;
  Picture picture{place->dst_x, place->dst_y, geometry->width, geometry->height, {}};
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
  if (xcb_get_image_data_length(image.get()) < picture.width * picture.height * 4) return {};
  picture.pixels.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height);
  for (std::uint32_t& pixel : picture.pixels) pixel &= 0xffffff;
  return picture;
}

// A main window has been painted once its picture holds more than one colour and differs from
// what the screen showed there before: mapping alone leaves the old pixels or fills one colour.
bool painted(xcb_window_t window, const Picture& before) {
  const auto now = grab(window);
  if (!now || now->width < mainWindowWidth || now->height < mainWindowHeight) return false;
  std::size_t differing = 0;
  bool severalColours = false;
  for (int row = 0; row < now->height; ++row)
    for (int column = 0; column < now->width; ++column) {
      const int x = now->x + column;
      const int y = now->y + row;
      const std::uint32_t pixel = now->at(x, y);
      severalColours = severalColours || pixel != now->pixels.front();
      if (x < 0 || y < 0 || x >= before.width || y >= before.height || pixel != before.at(x, y))
        ++differing;
    }
  return severalColours && differing * 100 >= now->pixels.size();
}

struct Started {
  ChildProcess process;
  Seconds ready;
  // The windows that were there before it.
  std::set<xcb_window_t> others;
};

// Starts the program and returns once it listens, if it should, and has painted its main window.
Started startUntilReady(const std::string& program, bool listens) {
  const auto before = managedWindows();
  const auto screen = grab(display().root());
  if (!screen) throw std::runtime_error("cannot read the screen");
  const Uptime start = currentUptime();
  auto child = ChildProcess::start({.program = program});
  bool listening = !listens;
  bool shown = false;
  while (!listening || !shown) {
    if (currentUptime() - start > readyPatience) throw std::runtime_error("not ready: " + program);
    if (!listening) {
      RawPeer peer;
      listening = peer.connect(controlPort);
    }
    if (!shown)
      for (const xcb_window_t window : managedWindows())
        if (!before.contains(window) && painted(window, *screen)) shown = true;
    if (!listening || !shown) std::this_thread::sleep_for(1ms);
  }
  return {std::move(child), currentUptime() - start, before};
}

// Asks it to stop as its user would, and waits until the window manager has let go of its windows,
// whose ids the next program may get.
void stop(Started& started) {
  kill(started.process.pid(), SIGTERM);
  if (!started.process.waitUntil(currentUptime() + 10s)) throw std::runtime_error("did not stop");
  const Uptime deadline = currentUptime() + 10s;
  while (!std::ranges::includes(started.others, managedWindows())) {
    if (currentUptime() > deadline) throw std::runtime_error("the window stayed");
    std::this_thread::sleep_for(1ms);
  }
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

std::string milliseconds(double seconds) { return fmt::format("{:.0f} ms", seconds * 1000); }

const std::string helper = programs / "ZavoMacHelper";
const std::string bareWindow = programs / "bench_bare_window";
const std::string yardstickName = "a bare Qt window";

void starting(benchmark::State& state) {
  for (auto _ : state) {
    // Not counted: the first start of all makes the helper's key and its settings.
    for (const auto& [program, listens] : {std::pair{helper, true}, std::pair{bareWindow, false}}) {
      auto warm = startUntilReady(program, listens);
      stop(warm);
    }
    std::vector<double> ours, theirs;
    for (int round = 0; round < starts; ++round) {
      auto subject = startUntilReady(helper, true);
      stop(subject);
      auto yardstick = startUntilReady(bareWindow, false);
      stop(yardstick);
      ours.push_back(subject.ready.count());
      theirs.push_back(yardstick.ready.count());
    }
    const double subject = median(ours);
    const double yardstick = median(theirs);
    addLine({.benchmark = fmt::format("Start the helper until it listens and has painted its "
                                      "window (median of {}; {} to {})",
                                      starts, milliseconds(std::ranges::min(ours)),
                                      milliseconds(std::ranges::max(ours))),
             .ours = milliseconds(subject),
             .yardstick = yardstickName + ", until painted",
             .its = milliseconds(yardstick),
             .ratio = fmt::format("{:.2f}", subject / yardstick),
             .target = fmt::format("≤ {}", milliseconds(startTarget.count())),
             .met = subject <= startTarget.count()});
  }
}

// Seconds of processor time that the process has used, all its threads, the ended ones too.
double processorSeconds(pid_t pid) {
  std::ifstream file(fmt::format("/proc/{}/stat", pid));
  const std::string stat(std::istreambuf_iterator<char>(file), {});
  // The fields after the name, which may hold spaces, from the state onwards.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> field(13);
  for (std::string& value : field) fields >> value;
  const double ticks = std::stod(field[11]) + std::stod(field[12]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMiB(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
  throw std::runtime_error("no resident size");
}

void idling(benchmark::State& state) {
  for (auto _ : state) {
    // Both at once, so that they idle through the same span of the same machine.
    auto subject = startUntilReady(helper, true);
    auto yardstick = startUntilReady(bareWindow, false);
    std::this_thread::sleep_for(settling);
    const double oursBefore = processorSeconds(subject.process.pid());
    const double theirsBefore = processorSeconds(yardstick.process.pid());
    const Uptime start = currentUptime();
    std::this_thread::sleep_for(idleSpan);
    const double span = (currentUptime() - start).count();
    const double ours = (processorSeconds(subject.process.pid()) - oursBefore) / span;
    const double theirs = (processorSeconds(yardstick.process.pid()) - theirsBefore) / span;
    const double oursMiB = residentMiB(subject.process.pid());
    const double theirsMiB = residentMiB(yardstick.process.pid());
    stop(yardstick);
    stop(subject);
    addLine({.benchmark = fmt::format("Idle with the window open for {:.0f} s, share of a core",
                                      idleSpan.count()),
             .ours = fmt::format("{:.2f} %", ours * 100),
             .yardstick = yardstickName,
             .its = fmt::format("{:.2f} %", theirs * 100),
             .target = fmt::format("≤ {} %", idleCoreTarget * 100),
             .met = ours <= idleCoreTarget});
    addLine({.benchmark = "Idle with the window open, resident memory",
             .ours = fmt::format("{:.0f} MiB", oursMiB),
             .yardstick = yardstickName,
             .its = fmt::format("{:.0f} MiB", theirsMiB),
             .ratio = fmt::format("{:.2f}", oursMiB / theirsMiB),
             .target = fmt::format("≤ {} MiB", residentTargetMiB),
             .met = oursMiB <= residentTargetMiB});
  }
}

const bool registered =
    addRow("Start the helper", starting, 1) && addRow("Idle with the window open", idling, 1);

}  // namespace
}  // namespace zavo
