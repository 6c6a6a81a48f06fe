// Runs the outside programs that the updater needs, curl and tar, on the updater's worker thread,
// and ends them early when the updater goes.
#pragma once

#include <cstddef>
#include <stop_token>

#include "base/bytes.h"
#include "base/child_process.h"
#include "base/clock.h"

namespace zavo {

struct ToolRun {
  // Absent when it overran its time and was stopped.
  std::optional<ChildExit> exit;
  Bytes output;
  bool overflowed = false;

  bool succeeded() const { return exit && exit->succeeded() && !overflowed; }
};

// Throws `Cancelled` once `stop` is requested, having ended the program, and what
// `ChildProcess::start` throws.
ToolRun runTool(const ChildProcess::Launch& launch, Seconds timeLimit, std::size_t outputLimit,
                std::stop_token stop);

}  // namespace zavo
