#include "video/quantizer_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavo {
namespace {

constexpr std::size_t limit = 100'000;

TEST(QuantizerSearch, ReadsTheNextTryOffTheTriesNearestTheLimit) {
  struct Try {
    double quantizer;
    double timesTheLimit;
  };
  struct Case {
    const char* what;
    std::vector<Try> tries;
    std::optional<int> next;
  };
  const Case cases[] = {
      {"one try: the usual halving every six steps, aimed below the limit", {{30, 4}}, 43},
      {"two too large: their own slope", {{30, 4}, {34, 2}}, 39},
      {"the two coarsest too large tell", {{20, 16}, {30, 4}, {34, 2}}, 39},
      {"one on either side: the line between them", {{20, 4}, {40, 0.5}}, 34},
      {"what fits is as fine as the line allows", {{20, 4.8}, {42, 0.95}}, std::nullopt},
      {"no whole quantiser between", {{41, 1.1}, {42, 0.5}}, std::nullopt},
      {"a try just over: one step coarser", {{30, 1.01}}, 31},
      {"an average quantiser counts as it is", {{36.7, 1.001}}, 38},
      {"nothing coarser than the coarsest", {{51, 1.5}}, std::nullopt},
      {"near it: the coarsest", {{49, 3}}, 51},
      {"larger when coarser: the usual slope", {{30, 2}, {34, 3}}, 45},
      {"nothing too large: nothing to search", {{30, 0.5}}, std::nullopt},
  };
  for (const Case& c : cases) {
    QuantizerSearch search(limit);
    for (const Try& made : c.tries)
      search.tried(made.quantizer, static_cast<std::size_t>(made.timesTheLimit * limit));
    EXPECT_EQ(search.next(), c.next) << c.what;
  }
}

}  // namespace
}  // namespace zavo
