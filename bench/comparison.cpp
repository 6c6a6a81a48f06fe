#include "comparison.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace zavo {
namespace {

constexpr int batchCount = 50;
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

bool addRow(const char* title, std::function<void(benchmark::State&)> run) {
  return benchmark::RegisterBenchmark(title, std::move(run))->Iterations(batchCount);
}

void addLine(TableLine line) { pendingLines().push_back(std::move(line)); }

std::vector<TableLine> takeLines() { return std::exchange(pendingLines(), {}); }

}  // namespace zavo
