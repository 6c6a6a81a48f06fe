// Runs the benchmarks and prints them as one Markdown table.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comparison.h"
#include "platform/linux/allocator.h"
#include "table.h"

namespace zavo {
namespace {

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override {
    printTableHeader();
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
};

}  // namespace
}  // namespace zavo

int main(int argc, char** argv) {
  zavo::keepFreedMemoryForReuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  if (!std::getenv("ZAVO_PRIVATE_DESKTOP")) {
    fmt::print(stderr,
               "The benchmarks need a keyring and ports of their own: use scripts/bench.\n");
    return EXIT_FAILURE;
  }
  zavo::TableReporter table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
}
