#include "platform/linux/rate_control.h"

#include <algorithm>
#include <cmath>

namespace zavo {
namespace {

constexpr double coarsest = 51;

// A picture's size halves about every six steps of the quantiser: for text it takes more.
constexpr double quantizerPerDoubling = 6;

// A keyframe costs as much as many pictures between keyframes: at their quantiser, a second of a
// slow stream in one picture, which stalls the pictures behind it while it is encoded and sent.
// Each keyframe is given the quantiser that would have kept the last one to what the stream
// spends in this time, and is never sharper than the pictures around it.
constexpr Seconds keyframeTime = 0.25s;
// What a keyframe of a screen not yet seen is taken to cost: text and pictures of a desktop, at
// this many bits a pixel at this quantiser. A screen of text costs that much, as its size halves
// only every eight steps or so: the first keyframe of a stream, which the device waits for, keeps
// to its budget.
constexpr double keyframeBitsPerPixel = 6;
constexpr double keyframeQuantizerOfThat = 22;

// A picture may spend what the rate gives for the time since the one before, from the picture
// rate asked for up to this many times its interval.
constexpr double longestInterval = 4;
// The quantiser follows the pictures' cost averaged over about this many, moving by this share of
// how far it is off: any more, and where a picture's size falls faster than the usual halving it
// would swing from picture to picture.
constexpr double averagedPictures = 8;
constexpr double quantizerGain = 0.5;
// What the pictures spent over or under the rate is made up within this time, and at most this
// much under it is saved up for the pictures to come.
constexpr Seconds repayTime = 1s;
constexpr Seconds mostSaved = 0.5s;
// The pictures become finer by at most this much each: after a coarse keyframe, a fine one would
// code the whole picture afresh.
constexpr double finerPerPicture = 1;
// A picture is never finer than a keyframe of its budget would be for the share of it that is new,
// which costs about as much as that share of a keyframe: when another window comes to the front,
// it is coded as coarsely as a keyframe, however little the pictures before it cost. Nor finer
// than one with this share new, however little it is: after a keyframe that much coarser, the
// pictures that follow it sharpen the whole screen again, one step at a time. A screen of text at
// 2 Mbit/s for 1080p60 has its keyframes at the coarsest quantiser, and the pictures between up to
// 30 steps finer.
constexpr double leastNewShare = 1.0 / 32;

}  // namespace

RateControl::RateControl(Settings settings) : settings_(settings) {}

void RateControl::setBitRate(double bitsPerSecond) {
  // Keyframes and the pictures between them are as much coarser as the rate is lower.
  const double shift = quantizerPerDoubling * std::log2(settings_.bitsPerSecond / bitsPerSecond);
  const auto shifted = [&](std::optional<double>& quantizer) {
    if (quantizer) quantizer = std::clamp(*quantizer + shift, settings_.finest, coarsest);
  };
  shifted(quantizer_);
  shifted(learnedKeyframeQuantizer_);
  settings_.bitsPerSecond = bitsPerSecond;
  debt_ = 0;
}

double RateControl::keyframeBudget() const {
  return settings_.bitsPerSecond * keyframeTime.count();
}

double RateControl::keyframeQuantizer() const {
  return learnedKeyframeQuantizer_.value_or(unseenKeyframeQuantizer());
}

double RateControl::unseenKeyframeQuantizer() const {
  const double bits = keyframeBitsPerPixel * settings_.pixels;
  return std::clamp(
      keyframeQuantizerOfThat + quantizerPerDoubling * std::log2(bits / keyframeBudget()),
      settings_.finest, coarsest);
}

double RateControl::finestFor(double newShare) const {
  return keyframeQuantizer() + quantizerPerDoubling * std::log2(std::max(newShare, leastNewShare));
}

RateControl::Plan RateControl::plan(bool keyframe, Uptime now, std::optional<double> newShare) {
  const Seconds interval(1.0 / settings_.framesPerSecond);
  const Seconds since =
      lastGiven_ ? std::clamp<Seconds>(now - *lastGiven_, interval, interval * longestInterval)
                 : interval;
  lastGiven_ = now;
  Plan plan{.keyframe = keyframe, .budget = settings_.bitsPerSecond * since.count()};
  double quantizer = 0;
  if (keyframe) {
    quantizer = std::max(keyframeQuantizer(), quantizer_.value_or(settings_.finest));
  } else {
    quantizer = quantizer_.value_or(keyframeQuantizer());
    if (newShare) quantizer = std::max(quantizer, finestFor(*newShare));
  }
  // A keyframe too is no finer than the pictures around it, the one before among them.
  if (lastPlanned_ && !settings_.independent)
    quantizer = std::max(quantizer, *lastPlanned_ - finerPerPicture);
  plan.quantizer = std::clamp(quantizer, settings_.finest, coarsest);
  lastPlanned_ = plan.quantizer;
  return plan;
}

void RateControl::coded(const Plan& plan, double quantizer, double bits) {
  if (plan.keyframe) {
    const double over = bits / keyframeBudget();
    double learned = quantizer + quantizerPerDoubling * std::log2(over);
    // A keyframe that used less than half its budget, as one of a screen where little moves does,
    // tells little of what the next costs once more of the screen changes: the next is taken to be
    // at most a doubling finer than one of a screen not yet seen. Nor is it forgotten: where every
    // picture is new, as in a video on the whole screen, the pictures are no finer than a
    // keyframe, and at that of a screen not seen they spent half the rate.
    if (over < 0.5) learned = std::max(learned, unseenKeyframeQuantizer() - quantizerPerDoubling);
    learnedKeyframeQuantizer_ = std::clamp(learned, settings_.finest, coarsest);
  }
  debt_ = std::max(debt_ + bits - plan.budget, -settings_.bitsPerSecond * mostSaved.count());
  if (plan.keyframe) return;
  const double complexity = std::max(bits, 1.0) * std::exp2(quantizer / quantizerPerDoubling);
  complexity_ =
      complexity_ ? *complexity_ + (complexity - *complexity_) / averagedPictures : complexity;
  const double repayPictures = repayTime.count() * settings_.framesPerSecond;
  const double target =
      std::clamp(plan.budget - debt_ / repayPictures, plan.budget / 2, plan.budget * 2);
  const double wanted = quantizerPerDoubling * std::log2(*complexity_ / target);
  const double from = quantizer_.value_or(quantizer);
  double next = from + quantizerGain * (wanted - from);
  // A picture that cost more than a keyframe may makes the next ones as much coarser at once.
  if (bits > keyframeBudget())
    next = std::max(next, quantizer + quantizerPerDoubling * std::log2(bits / keyframeBudget()));
  quantizer_ = std::clamp(next, std::max(settings_.finest, finestFor(0)), coarsest);
}

}  // namespace zavo
