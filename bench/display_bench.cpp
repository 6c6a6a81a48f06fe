// The display probe against xrandr listing the same screen, and each step of a canvas's life
// against xrandr making the same change by hand. The canvas steps block the main thread, so each
// should take at most 300 ms.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/child_process.h"
#include "comparison.h"
#include "platform/linux/randr_virtual_displays.h"
#include "service/displays/canvas_agent_display.h"

namespace zavo {
namespace {

const std::filesystem::path programs = BUILT_PROGRAMS;
const HelperIdentity device(Uuid{.bytes = {7}}, Bytes(32, 7));

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void listWithTheProbe() {
  if (!runChild({.program = programs / "VantileDisplayProbe"}, {1s, 8'192}).succeeded())
    throw std::runtime_error("the probe failed");
}

const bool listing = addRow("List the displays with the probe", [](benchmark::State& state) {
  compare(state,
          {listWithTheProbe, "xrandr --current", [] { run("xrandr --current >/dev/null"); }, 1.0});
});

// The same canvas as xrandr would make it, on an output that we never use.
constexpr const char* handMade =
    "xrandr --newmode bench 61.44 1280 1280 1280 1280 800 800 800 800 && "
    "xrandr --addmode DUMMY15 bench && xrandr --output DUMMY15 --mode bench --right-of DUMMY0";
constexpr const char* handResized =
    "xrandr --newmode bench2 86.4 1600 1600 1600 1600 900 900 900 900 && "
    "xrandr --addmode DUMMY15 bench2 && xrandr --output DUMMY15 --mode bench2 && "
    "xrandr --delmode DUMMY15 bench && xrandr --rmmode bench";
constexpr const char* handUnresized =
    "xrandr --newmode bench 61.44 1280 1280 1280 1280 800 800 800 800 && "
    "xrandr --addmode DUMMY15 bench && xrandr --output DUMMY15 --mode bench && "
    "xrandr --delmode DUMMY15 bench2 && xrandr --rmmode bench2";
constexpr const char* handRemoved =
    "xrandr --output DUMMY15 --off && xrandr --delmode DUMMY15 bench && xrandr --rmmode bench && "
    "xrandr --fb 1920x1080";

using Clock = std::chrono::steady_clock;

double microsecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

enum class Step { create, resize, release };

// Each round makes a canvas and a hand-made display, and times one step of each.
void timeStep(benchmark::State& state, Step step) {
  constexpr int rounds = 9;
  RandRVirtualDisplays system;
  NativeCanvasVirtualHardware hardware(system, programs);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      std::unique_ptr<CanvasHardwareDisplay> canvas;
      const auto create = [&] { canvas = hardware.create(device, {1280, 800, false}).display; };
      const auto resize = [&] {
        canvas->resize({1600, 900, false});
        canvas->resize({1280, 800, false});
      };
      const auto release = [&] { canvas->release(); };
      const auto byHand = [&](const char* command) { return [command] { run(command); }; };
      switch (step) {
        case Step::create:
          ours.push_back(microsecondsOf(create));
          release();
          theirs.push_back(microsecondsOf(byHand(handMade)));
          run(handRemoved);
          break;
        case Step::resize:
          create();
          // Two changes each way, so halved.
          ours.push_back(microsecondsOf(resize) / 2);
          release();
          run(handMade);
          theirs.push_back(microsecondsOf([] {
                             run(handResized);
                             run(handUnresized);
                           }) /
                           2);
          run(handRemoved);
          break;
        case Step::release:
          create();
          ours.push_back(microsecondsOf(release));
          run(handMade);
          theirs.push_back(microsecondsOf(byHand(handRemoved)));
          break;
      }
    }
  }
  state.SetLabel("xrandr making the same change");
  state.counters["subject"] = median(ours);
  state.counters["yardstick"] = median(theirs);
}

const bool steps = [] {
  for (const auto& [title, step] : {std::pair{"Create a canvas (target 300 ms)", Step::create},
                                    std::pair{"Resize a canvas (target 300 ms)", Step::resize},
                                    std::pair{"Release a canvas (target 300 ms)", Step::release}})
    addRow(
        title, [step = step](benchmark::State& state) { timeStep(state, step); }, 1);
  return true;
}();

}  // namespace
}  // namespace zavo
