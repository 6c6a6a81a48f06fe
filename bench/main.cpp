// Runs the benchmarks and prints them as one Markdown table.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/allocator.h"

namespace {

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override {
    print("Benchmark", "Time", "Yardstick", "Its time", "Ratio", "Target");
    fmt::print("|{0:-<44}|{0:-<11}:|{0:-<38}|{0:-<11}:|{0:-<6}:|{0:-<14}|\n", "");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double subject = run.counters.at("subject");
      const double yardstick = run.counters.at("yardstick");
      const double ratio = subject / yardstick;
      std::string target;
      if (const auto limit = run.counters.find("limit"); limit != run.counters.end())
        target =
            fmt::format("≤ {} {}", limit->second.value, ratio <= limit->second ? "met" : "MISSED");
      print(run.run_name.function_name, fmt::format("{:.0f} µs", subject), run.report_label,
            fmt::format("{:.0f} µs", yardstick), fmt::format("{:.2f}", ratio), target);
    }
  }

 private:
  static void print(const auto&... cells) {
    fmt::print("| {:<42} | {:>10} | {:<36} | {:>10} | {:>5} | {:<12} |\n", cells...);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  zavo::keepFreedMemoryForReuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  if (!std::getenv("ZAVO_PRIVATE_DESKTOP")) {
    fmt::print(stderr,
               "The benchmarks need a keyring and ports of their own: use scripts/bench.\n");
    return EXIT_FAILURE;
  }
  TableReporter table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
}
