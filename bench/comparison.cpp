#include "comparison.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

namespace zavo {
namespace {

constexpr int callsPerBatch = 20;

std::vector<TableLine>& pendingLines() {
  static std::vector<TableLine> lines;
  return lines;
}

void timeBatch(const std::function<void()>& work, std::vector<double>& microseconds) {
  using Clock = std::chrono::steady_clock;
  for (int call = 0; call < callsPerBatch; ++call) {
    const auto start = Clock::now();
    work();
    microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::ranges::nth_element(values, middle);
  return *middle;
}

}  // namespace

void compare(benchmark::State& state, const Comparison& comparison) {
  std::vector<double> subject, yardstick;
  while (state.KeepRunning()) {
    timeBatch(comparison.subject, subject);
    timeBatch(comparison.yardstick, yardstick);
  }
  state.SetLabel(comparison.yardstickName);
  state.counters["subject"] = median(subject);
  state.counters["yardstick"] = median(yardstick);
  if (comparison.limit) state.counters["limit"] = *comparison.limit;
}

bool addRow(const std::string& title, std::function<void(benchmark::State&)> run, int iterations) {
  const auto failingAlone = [run = std::move(run)](benchmark::State& state) {
    try {
      run(state);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
  };
  return benchmark::RegisterBenchmark(title.c_str(), failingAlone)->Iterations(iterations);
}

void addLine(TableLine line) { pendingLines().push_back(std::move(line)); }

std::vector<TableLine> takeLines() { return std::exchange(pendingLines(), {}); }

}  // namespace zavo
