// One run of another program on a worker thread, with limits on its time and its output, that the
// thread's owner can also end early: for tools such as curl, tar or tailscale, which must not hold
// up a program that is closing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>

#include "base/bytes.h"
#include "base/child_process.h"
#include "base/clock.h"

namespace zavo {

struct StoppableRun {
  // Absent when it overran its time and was stopped.
  std::optional<ChildExit> exit;
  Bytes output;
  bool overflowed = false;

  bool succeeded() const { return exit && exit->succeeded() && !overflowed; }
};

struct StoppableRunLimits {
  Seconds timeLimit;
  std::size_t outputLimit;
  // How long a program that overran, or that is no longer wanted, has to end after it was asked
  // to terminate, before it is killed. Nothing it writes after the request is read.
  Seconds terminateGrace = 1s;
};

// Throws `Cancelled` once `stop` is requested, having ended the program, and what
// `ChildProcess::start` throws. `started` learns the program's process id.
StoppableRun runStoppable(const ChildProcess::Launch& launch, const StoppableRunLimits& limits,
                          std::stop_token stop, const std::function<void(pid_t)>& started = {});

}  // namespace zavo
