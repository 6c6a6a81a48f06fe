#include "base/stoppable_run.h"

#include <algorithm>

#include "base/error.h"

namespace zavo {
namespace {

// How often a running program is interrupted to see whether its owner still wants it.
constexpr Seconds stopLatency = 0.1s;

}  // namespace

StoppableRun runStoppable(const ChildProcess::Launch& launch, const StoppableRunLimits& limits,
                          std::stop_token stop, const std::function<void(pid_t)>& started) {
  ChildProcess child = ChildProcess::start(launch);
  child.closeInput();
  if (started) started(child.pid());
  const Uptime deadline = currentUptime() + limits.timeLimit;
  StoppableRun run;
  const auto endEarly = [&] {
    child.stop(0s, limits.terminateGrace);
    if (stop.stop_requested()) throw Cancelled();
    return run;
  };
  for (;;) {
    const Uptime now = currentUptime();
    run.overflowed = run.output.size() > limits.outputLimit;
    if (stop.stop_requested() || now >= deadline || run.overflowed) return endEarly();
    const auto read = child.read(run.output, limits.outputLimit + 1 - run.output.size(),
                                 std::min(deadline, now + stopLatency));
    if (read == ChildProcess::ReadResult::ended) break;
  }
  // Its output has ended, so it is about to exit; the same limits hold while it does.
  while (!(run.exit = child.waitUntil(std::min(deadline, currentUptime() + stopLatency))))
    if (stop.stop_requested() || currentUptime() >= deadline) return endEarly();
  return run;
}

}  // namespace zavo
