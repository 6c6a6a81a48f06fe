#include "platform/linux/new_content.h"

#include <gtest/gtest.h>

#include <random>

namespace zavo {
namespace {

constexpr int width = 200;
constexpr int height = 120;

// A page of noise three pictures tall, of which a picture shows the rows from `top`, `left` pixels
// to the right.
struct Page {
  std::vector<std::uint8_t> luma = std::vector<std::uint8_t>(width * height * 3);
  std::vector<std::uint8_t> chroma = std::vector<std::uint8_t>(width * height / 4, 128);

  explicit Page(std::uint32_t seed) {
    std::mt19937 random(seed);
    for (auto& pixel : luma) pixel = static_cast<std::uint8_t>(random());
  }

  VideoPicture at(int top, int pictureWidth = width) const {
    return {.width = pictureWidth,
            .height = height,
            .y = luma.data() + static_cast<std::size_t>(top) * width,
            .u = chroma.data(),
            .v = chroma.data(),
            .strideY = width,
            .strideU = width / 2,
            .strideV = width / 2};
  }
};

TEST(NewContent, CountsWhatThePictureBeforeShowedNowhere) {
  const Page page(1);
  const Page other(2);
  struct Case {
    const char* what;
    VideoPicture next;
    double share;
  };
  for (const Case& step : {
           Case{"unchanged", page.at(0), 0},
           Case{"scrolled by 6 rows", page.at(6), 6.0 / height},
           Case{"scrolled by a whole picture", page.at(height), 1},
           Case{"another page", other.at(0), 1},
           Case{"of another size", page.at(0, width - 2), 1},
       }) {
    NewContent content;
    content.share(page.at(0));
    EXPECT_NEAR(content.share(step.next), step.share, 1e-9) << step.what;
  }
  NewContent first;
  EXPECT_EQ(first.share(page.at(0)), 1);
}

TEST(NewContent, FindsARunChangedInPlace) {
  Page page(1);
  NewContent content;
  content.share(page.at(0));
  // One pixel in a run of 64 on each of 10 rows.
  for (int row = 0; row < 10; ++row) page.luma[static_cast<std::size_t>(row) * width + 70] ^= 1;
  const double runs = ((width + 63) / 64) * height;
  EXPECT_NEAR(content.share(page.at(0)), 10 / runs, 1e-9);
}

}  // namespace
}  // namespace zavo
