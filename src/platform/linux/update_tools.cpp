#include "platform/linux/update_tools.h"

#include <algorithm>

#include "base/error.h"

namespace zavo {
namespace {

// How often a running program is interrupted to see whether the updater still wants it.
constexpr Seconds stopLatency = 0.1s;
constexpr Seconds terminateGrace = 1s;

}  // namespace

ToolRun runTool(const ChildProcess::Launch& launch, Seconds timeLimit, std::size_t outputLimit,
                std::stop_token stop) {
  ChildProcess child = ChildProcess::start(launch);
  child.closeInput();
  const Uptime deadline = currentUptime() + timeLimit;
  ToolRun run;
  for (;;) {
    if (stop.stop_requested()) {
      child.stop(0s, terminateGrace);
      throw Cancelled();
    }
    const Uptime now = currentUptime();
    if (now >= deadline || run.output.size() > outputLimit) {
      run.overflowed = run.output.size() > outputLimit;
      child.stop(0s, terminateGrace);
      return run;
    }
    const auto read = child.read(run.output, outputLimit + 1 - run.output.size(),
                                 std::min(deadline, now + stopLatency));
    if (read == ChildProcess::ReadResult::ended) break;
  }
  // Its output has ended, so it is about to exit; the same checks apply while it does.
  while (!(run.exit = child.waitUntil(std::min(deadline, currentUptime() + stopLatency)))) {
    if (stop.stop_requested() || currentUptime() >= deadline) {
      child.stop(0s, terminateGrace);
      if (stop.stop_requested()) throw Cancelled();
      return run;
    }
  }
  return run;
}

}  // namespace zavo
