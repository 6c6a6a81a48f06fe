// Runs the display probe, the program that lists the displays, as a child with a time limit. The
// canvas layer learns the desktop only through it, so that every listing comes from a fresh
// connection to the display server. Any one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "canvas/display_snapshot.h"

namespace zavo {

class DisplayProbe {
 public:
  static constexpr const char* programName = "VantileDisplayProbe";
  static constexpr Seconds timeLimit = 1s;

  // The probe beside this program's own executable.
  static DisplayProbe besideThisProgram();
  explicit DisplayProbe(std::filesystem::path program) : program_(std::move(program)) {}

  // Nothing when the probe is missing, fails, overruns or prints something else.
  std::optional<std::vector<DisplaySnapshot>> list() const { return run({}); }
  // Asks the probe to switch our own display, and lists as it does.
  std::optional<std::vector<DisplaySnapshot>> switchMode(std::uint32_t displayID,
                                                         std::uint32_t width, std::uint32_t height,
                                                         bool hiDPI) const;

 private:
  std::optional<std::vector<DisplaySnapshot>> run(std::vector<std::string> arguments) const;

  std::filesystem::path program_;
};

}  // namespace zavo
