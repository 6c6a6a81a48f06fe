#include "platform/linux/x265_rate_control.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zavo {
namespace {

// A picture costs about twice the bits for every 6 steps finer.
constexpr double quantizerPerDoubling = 6;
// The finest and coarsest quantisers that HEVC codes with, for a picture that moves.
constexpr double finestQuantizer = 16;
constexpr double coarsestQuantizer = 51;
// What was overspent is paid back, and what was left unspent is caught up, over this time.
constexpr Seconds payback = 2s;
// A screen that was still for a while leaves no credit beyond this, nor a debt beyond the other.
constexpr Seconds mostCredit = 1s;
constexpr Seconds mostDebt = 2s;
// A picture after a pause stands for at most this much of the stream: about as long as a screen
// stays still before its picture is sharpened. Less, and a stream whose pictures come seldom would
// be taken for a costly one and spend less than its rate.
constexpr Seconds longestShare = 0.25s;
// Over how much of the stream the cost of the screen is averaged. A scrolling screen alternates
// large pictures with small ones, and a quantiser chosen from the last alone would swing between
// the ends and make the large ones larger still.
constexpr Seconds costMemory = 0.25s;

// Over how much of the stream the bits spent are averaged: longer than the time between keyframes.
constexpr Seconds spentMemory = 3s;
// How much finer than the recent pictures the next one may be.
constexpr double mostStepFiner = 3;
// How fast, and how far, a steady error moves the quantisers.
constexpr Seconds correctionTime = 2s;
constexpr double mostCorrection = 12;

}  // namespace

X265RateControl::X265RateControl(std::int64_t bitRate, int framesPerSecond)
    : bitRate_(bitRate), frameInterval_(1.0 / std::max(framesPerSecond, 1)) {}

void X265RateControl::setBitRate(std::int64_t bitRate) { bitRate_ = bitRate; }

std::optional<int> X265RateControl::give(std::int64_t number, Uptime shown) {
  Seconds share = frameInterval_;
  if (std::exchange(lastNumber_, number) == number && shares_.empty()) {
    owed_ -= lastBits_ - static_cast<double>(bitRate_) * lastShare_.count();
    share = lastShare_;
  } else if (lastShown_ && shown > *lastShown_) {
    share = std::clamp<Seconds>(shown - *lastShown_, frameInterval_, longestShare);
  }
  if (!lastShown_ || shown > *lastShown_) lastShown_ = shown;
  shares_.push_back(share);
  if (!costRate_) return std::nullopt;
  // Overspending makes the next pictures smaller, underspending larger, by at most half and
  // twice.
  const double rate = static_cast<double>(bitRate_);
  const double factor = std::clamp(1 - owed_ / (rate * payback.count()), 0.5, 2.0);
  double quantizer = quantizerPerDoubling * std::log2(*costRate_ / (rate * factor)) + correction_;
  // A screen that barely changed teaches a cost far too low for the next picture that moves.
  if (recent_) quantizer = std::max(quantizer, *recent_ - mostStepFiner);
  return static_cast<int>(std::lround(std::clamp(quantizer, finestQuantizer, coarsestQuantizer)));
}

void X265RateControl::spent(std::size_t bytes, double quantizer, bool keyframe) {
  const double rate = static_cast<double>(bitRate_);
  const double bits = 8 * static_cast<double>(bytes);
  Seconds share = frameInterval_;
  if (!shares_.empty()) {
    share = shares_.front();
    shares_.pop_front();
  }
  lastShare_ = share;
  lastBits_ = bits;
  owed_ = std::clamp(owed_ + bits - rate * share.count(), -rate * mostCredit.count(),
                     rate * mostDebt.count());
  // Where the bits follow the quantiser less steeply than the model says, a steady over- or
  // underspending remains; it moves every later quantiser, slowly. Keyframes count, so that the
  // pictures between them leave room for them.
  spentFor_ += share;
  const double spentWeight = std::min(share / std::min(spentFor_, spentMemory), 1.0);
  spentRate_ = spentRate_ ? (1 - spentWeight) * *spentRate_ + spentWeight * bits / share.count()
                          : bits / share.count();
  if (spentFor_ >= spentMemory)
    correction_ = std::clamp(correction_ + quantizerPerDoubling * std::log2(*spentRate_ / rate) *
                                               (share / correctionTime),
                             -mostCorrection, mostCorrection);
  const double coded = std::clamp(quantizer, 0.0, coarsestQuantizer);
  if (keyframe) {
    if (!recent_) recent_ = coded;
    return;
  }
  // Bits a second at quantiser 0, as this picture would have them.
  const double costRate = bits * std::exp2(coded / quantizerPerDoubling) / share.count();
  // Until the memory is full, the pictures so far count alike.
  learnt_ = std::min(learnt_ + share, costMemory);
  const double weight = std::min(share / learnt_, 1.0);
  costRate_ = costRate_ ? (1 - weight) * *costRate_ + weight * costRate : costRate;
  recent_ = recent_ ? (1 - weight) * *recent_ + weight * coded : coded;
}

}  // namespace zavo
