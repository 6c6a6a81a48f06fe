// The quantiser of each picture of a stream, chosen from what the pictures before it cost and from
// how much of it is new, so that its units spend the bit rate asked for. An encoder's own average
// first estimates what each picture will cost from an analysis of it at a quarter of its size,
// which holds up every picture.
#pragma once

#include <optional>

#include "base/clock.h"

namespace zavo {

class RateControl {
 public:
  struct Settings {
    double bitsPerSecond = 0;
    int framesPerSecond = 30;
    // Of each picture, for what a keyframe costs before one is seen.
    double pixels = 0;
    // No picture at the rate is finer.
    double finest = 0;
    // Whether each picture stands by itself, and none refers to the one before.
    bool independent = false;
  };

  // What a picture is to be coded at.
  struct Plan {
    bool keyframe = false;
    double quantizer = 0;
    // In bits: what the rate gives for the time since the picture before.
    double budget = 0;
  };

  explicit RateControl(Settings settings);

  // Takes effect from the next picture, with what the stream spent so far forgotten.
  void setBitRate(double bitsPerSecond);

  // For the next picture of the stream at the rate, given to the encoder at `now`, with the share
  // of it that is new where it refers to the picture before.
  Plan plan(bool keyframe, Uptime now, std::optional<double> newShare = std::nullopt);
  // What a planned picture cost, at the quantiser it was coded at.
  void coded(const Plan& plan, double quantizer, double bits);

 private:
  double keyframeBudget() const;
  // At which a keyframe of what the stream shows would fit its budget, and one of a screen not seen
  // yet.
  double keyframeQuantizer() const;
  double unseenKeyframeQuantizer() const;
  // The finest quantiser of a picture with this share new.
  double finestFor(double newShare) const;

  Settings settings_;
  std::optional<Uptime> lastGiven_;
  // The bits spent over what the rate gave so far, or under it where negative.
  double debt_ = 0;
  // What a picture between keyframes costs at the quantiser 0 by the usual halving for every six
  // steps, averaged over the last few.
  std::optional<double> complexity_;
  // For the next picture between keyframes, and of the last one planned.
  std::optional<double> quantizer_;
  std::optional<double> lastPlanned_;
  std::optional<double> learnedKeyframeQuantizer_;
};

}  // namespace zavo
