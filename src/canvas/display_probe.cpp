#include "canvas/display_probe.h"

#include <unistd.h>

#include "base/child_process.h"
#include "base/own_executable.h"

namespace zavo {

DisplayProbe DisplayProbe::besideThisProgram() {
  return DisplayProbe(ownExecutableFolder().value_or(std::filesystem::path()) / programName);
}

std::optional<std::vector<DisplaySnapshot>> DisplayProbe::switchMode(std::uint32_t displayID,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     bool hiDPI) const {
  return run({"mode", std::to_string(displayID), std::to_string(width), std::to_string(height),
              hiDPI ? "1" : "0"});
}

std::optional<std::vector<DisplaySnapshot>> DisplayProbe::run(
    std::vector<std::string> arguments) const {
  if (!program_.is_absolute() || access(program_.c_str(), X_OK) != 0) return std::nullopt;
  try {
    const ChildRun run = runChild(
        {.program = program_, .arguments = std::move(arguments)},
        {.timeLimit = timeLimit, .outputLimit = maximumSnapshotListBytes, .terminateGrace = 0.02s});
    if (!run.succeeded()) return std::nullopt;
    return decodeSnapshots(run.output);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zavo
