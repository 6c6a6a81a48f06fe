// Every benchmark here times something of ours against a yardstick in the same run, because only
// their ratio carries over to another machine.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "table.h"

namespace zavo {

struct Comparison {
  std::function<void()> subject;
  std::string yardstickName;
  std::function<void()> yardstick;
  // How many times the yardstick the subject may take.
  std::optional<double> limit;
};

// Runs the two in alternating batches, so that both meet the same disturbances, and reports the
// median time of one call of each.
void compare(benchmark::State& state, const Comparison& comparison);

// Gives the benchmark a row in the table: `iterations` runs of `run`, 1 for one that times its own
// rounds. What it throws fails that row alone, with the message in the table. For a static
// initialiser.
constexpr int batchCount = 50;
bool addRow(const std::string& title, std::function<void(benchmark::State&)> run,
            int iterations = batchCount);

// A line under the running benchmark's row, for a figure that is not the time of one call.
void addLine(TableLine line);
// The lines added since the last call.
std::vector<TableLine> takeLines();

}  // namespace zavo
