#include "table.h"

#include <fmt/core.h>

#include <cstdio>

namespace zavo {
namespace {

void print(const auto&... cells) {
  fmt::print("| {:<64} | {:>10} | {:<40} | {:>10} | {:>5} | {:<18} |\n", cells...);
  std::fflush(stdout);
}

}  // namespace

void printTableHeader() {
  print("Benchmark", "Ours", "Yardstick", "Its value", "Ratio", "Target");
  fmt::print("|{0:-<66}|{0:-<11}:|{0:-<42}|{0:-<11}:|{0:-<6}:|{0:-<20}|\n", "");
}

void printTableLine(const TableLine& line) {
  std::string target = line.target;
  // The word that scripts look for in a row that misses.
  if (line.met) target += *line.met ? " met" : " MISSED";
  print(line.benchmark, line.ours, line.yardstick, line.its, line.ratio, target);
}

}  // namespace zavo
