#include "video/picture_size.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

TEST(PictureSize, FitsTheBoxKeepsTheAspectAndNeverEnlarges) {
  struct Case {
    PictureSize source;
    PictureSize box;
    PictureSize fitted;
  };
  const Case cases[] = {
      {{1920, 1080}, {1920, 1080}, {1920, 1080}}, {{3840, 2160}, {1920, 1080}, {1920, 1080}},
      {{1280, 720}, {3840, 2160}, {1280, 720}},   {{3024, 1964}, {1920, 1080}, {1662, 1080}},
      {{1080, 1920}, {1920, 1080}, {606, 1080}},  {{1365, 767}, {5120, 2880}, {1364, 766}},
      {{1, 1080}, {1920, 1080}, {0, 0}},
  };
  for (const Case& c : cases) {
    const PictureSize fitted = fittedSize(c.source, c.box);
    EXPECT_EQ(fitted, c.fitted) << c.source.width << "x" << c.source.height;
  }
}

}  // namespace
}  // namespace zavo
