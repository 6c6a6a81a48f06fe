// Chooses the quantiser of each picture of a running stream so that the units sent hold the bit
// rate, whatever the number of pictures that the screen gives a second. x265's own average, with
// neither look-ahead nor a buffer model, spends what it would for the frame rate it was opened
// with, and drifts under it at high rates and over it at low ones. One encoder thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "base/clock.h"

namespace zavo {

class X265RateControl {
 public:
  X265RateControl(std::int64_t bitRate, int framesPerSecond);

  // Takes effect from the next picture; what was sent so far stays counted.
  void setBitRate(std::int64_t bitRate);
  std::int64_t bitRate() const { return bitRate_; }

  // Counts a picture given to the encoder, shown at `shown`, and returns the quantiser for it if
  // it refers to earlier ones, or nothing while no such picture has come out to learn from. The
  // same picture given again, by its number, replaces the last, whose unit its caller threw away.
  std::optional<int> give(std::int64_t number, Uptime shown);
  // Counts a unit that came out: its size and the quantiser it was coded with. Only pictures that
  // refer to earlier ones teach what the screen costs, but every unit is paid for.
  void spent(std::size_t bytes, double quantizer, bool keyframe);
  // The average quantiser of the recent pictures that refer to earlier ones.
  std::optional<double> recentQuantizer() const { return recent_; }

 private:
  std::int64_t bitRate_;
  Seconds frameInterval_;
  std::optional<Uptime> lastShown_;
  std::optional<std::int64_t> lastNumber_;
  // Bits sent beyond what the rate allowed so far, bounded both ways.
  double owed_ = 0;
  // What each picture given to the encoder may spend, oldest first, until its unit comes out.
  std::deque<Seconds> shares_;
  // The share and the bits of the last unit that came out, which a repeat of its picture takes
  // back.
  Seconds lastShare_{0};
  double lastBits_ = 0;
  // The bits a second that the screen would cost at quantiser 0, and the quantiser that recent
  // pictures had.
  std::optional<double> costRate_;
  std::optional<double> recent_;
  // How much of the stream the cost has been learnt from, up to its memory.
  Seconds learnt_{0};
  // The bits a second spent lately, over how much of the stream, and the quantiser steps that
  // make up for the model.
  Seconds spentFor_{0};
  std::optional<double> spentRate_;
  double correction_ = 0;
};

}  // namespace zavo
