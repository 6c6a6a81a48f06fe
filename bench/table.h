// The one table that every benchmark program prints its figures into, so that a whole run reads as
// one Markdown table: each figure beside its yardstick from the same run and its target.
// One thread.
#pragma once

#include <optional>
#include <string>

namespace zavo {

struct TableLine {
  std::string benchmark;
  std::string ours;
  std::string yardstick;
  std::string its;
  // Empty where the yardstick's figure is no measure of the same thing.
  std::string ratio;
  // Say "≤ 500 ms" or "≥ 57"; empty when the figure has none.
  std::string target;
  std::optional<bool> met;
};

void printTableHeader();
void printTableLine(const TableLine& line);

}  // namespace zavo
