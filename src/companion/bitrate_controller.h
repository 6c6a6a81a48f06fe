// Picks the bit rate to ask for from what the device measures: a fifth less at once when a sample
// shows congestion, 100 kbit/s more after eight good samples in a row. Its range is that of the
// poll mode. A value; its owner serialises the calls.
#pragma once

#include <cstdint>

namespace zavo {

class VideoBitrateController {
 public:
  static constexpr std::int64_t minimumBitRate = 500'000;
  static constexpr std::int64_t maximumBitRate = 8'000'000;
  static constexpr std::int64_t step = 100'000;
  static constexpr int goodSamplesPerStep = 8;
  static constexpr double congestedRoundTripMilliseconds = 150;
  static constexpr double congestedDecodeMilliseconds = 40;

  explicit VideoBitrateController(std::int64_t initialBitRate);

  std::int64_t currentBitRate() const { return currentBitRate_; }
  int goodSampleCount() const { return goodSampleCount_; }

  void record(double roundTripMilliseconds, std::int64_t bytes, double decodeMilliseconds);

 private:
  std::int64_t currentBitRate_;
  int goodSampleCount_ = 0;
};

}  // namespace zavo
