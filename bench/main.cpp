// Runs the benchmarks and prints them as one Markdown table.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comparison.h"
#include "platform/linux/allocator.h"
#include "table.h"

namespace zavo {
namespace {

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  explicit TableReporter(bool withHeader) : withHeader_(withHeader) {}

  bool ReportContext(const Context&) override {
    if (withHeader_) printTableHeader();
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred)
        printTableLine({.benchmark = run.run_name.function_name,
                        .ours = "failed",
                        .yardstick = run.error_message,
                        .met = false});
      if (run.counters.contains("subject")) printTimes(run);
    }
    for (const TableLine& line : takeLines()) printTableLine(line);
  }

 private:
  // A row of `compare`: the median time of one call of each.
  static void printTimes(const Run& run) {
    const double subject = run.counters.at("subject");
    const double yardstick = run.counters.at("yardstick");
    const double ratio = subject / yardstick;
    TableLine line{.benchmark = run.run_name.function_name,
                   .ours = fmt::format("{:.0f} µs", subject),
                   .yardstick = run.report_label,
                   .its = fmt::format("{:.0f} µs", yardstick),
                   .ratio = fmt::format("{:.2f}", ratio)};
    if (const auto limit = run.counters.find("limit"); limit != run.counters.end()) {
      line.target = fmt::format("ratio ≤ {}", limit->second.value);
      line.met = ratio <= limit->second;
    }
    printTableLine(line);
  }

  bool withHeader_;
};

// Takes out the one option of ours, which Google Benchmark would refuse.
bool continuesTable(int& argc, char** argv) {
  const auto end = std::remove(argv + 1, argv + argc, std::string_view("--continue-table"));
  const bool found = end != argv + argc;
  argc = static_cast<int>(end - argv);
  return found;
}

}  // namespace
}  // namespace zavo

// With --continue-table it prints only rows, for a table that another run began.
int main(int argc, char** argv) {
  zavo::keepFreedMemoryForReuse();
  const bool continuing = zavo::continuesTable(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  if (!std::getenv("ZAVO_PRIVATE_DESKTOP")) {
    fmt::print(stderr,
               "The benchmarks need a keyring and ports of their own: use scripts/bench.\n");
    return EXIT_FAILURE;
  }
  zavo::TableReporter table(!continuing);
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
}
