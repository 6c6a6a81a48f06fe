#include "platform/linux/rate_control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavo {
namespace {

constexpr int framesPerSecond = 60;
constexpr Seconds interval(1.0 / framesPerSecond);

// A screen whose pictures cost `deltaBits` at quantiser 30, a keyframe `keyframeBits`, halving
// every `perHalving` steps of the quantiser.
struct Screen {
  double deltaBits = 0;
  double keyframeBits = 0;
  double perHalving = 6;

  double cost(bool keyframe, double quantizer) const {
    return (keyframe ? keyframeBits : deltaBits) * std::exp2((30 - quantizer) / perHalving);
  }
};

// Ten seconds of a stream with a keyframe every two; what it spent against the rate, and the
// largest keyframe after the first against its budget of a quarter second.
struct Spent {
  double ofRate = 0;
  double largestKeyframe = 0;
};

Spent stream(RateControl& control, const Screen& screen, double bitsPerSecond, Uptime& now,
             double newShare = 0.01) {
  double bits = 0;
  Spent spent;
  for (int index = 0; index < 10 * framesPerSecond; ++index) {
    const bool keyframe = index % (2 * framesPerSecond) == 0;
    const auto plan = control.plan(keyframe, now, newShare);
    const double cost = screen.cost(keyframe, plan.quantizer);
    control.coded(plan, plan.quantizer, cost);
    bits += cost;
    if (keyframe && index > 0)
      spent.largestKeyframe = std::max(spent.largestKeyframe, cost / (bitsPerSecond / 4));
    now += interval;
  }
  spent.ofRate = bits / (bitsPerSecond * 10);
  return spent;
}

RateControl controlOf(double bitsPerSecond, double finest = 0) {
  return RateControl({.bitsPerSecond = bitsPerSecond,
                      .framesPerSecond = framesPerSecond,
                      .pixels = 1920 * 1080,
                      .finest = finest});
}

TEST(RateControl, SpendsTheRateAndKeepsKeyframesToItsBudgetWhateverThePicturesCost) {
  constexpr double bitsPerSecond = 6'000'000;
  // A picture at the rate costs 100 kbit at quantisers from 26 to 40.
  for (const Screen screen : {Screen{100'000, 1'500'000, 6}, Screen{50'000, 1'000'000, 4},
                              Screen{150'000, 3'000'000, 18}, Screen{400'000, 8'000'000, 6}}) {
    RateControl control = controlOf(bitsPerSecond, 10);
    Uptime now;
    // The first seconds learn the screen.
    stream(control, screen, bitsPerSecond, now);
    const Spent spent = stream(control, screen, bitsPerSecond, now);
    EXPECT_GT(spent.ofRate, 0.85) << screen.deltaBits << " " << screen.perHalving;
    EXPECT_LT(spent.ofRate, 1.15) << screen.deltaBits << " " << screen.perHalving;
    EXPECT_LT(spent.largestKeyframe, 1.5) << screen.deltaBits << " " << screen.perHalving;
  }
}

TEST(RateControl, SpendsTheRateOnAScreenWhoseEveryPictureIsNewButCheap) {
  // A video on the whole screen: every picture costs what a keyframe does, a small part of what
  // one of a screen not seen yet is taken to cost.
  constexpr double bitsPerSecond = 20'000'000;
  const Screen video{150'000, 150'000, 6};
  RateControl control = controlOf(bitsPerSecond, 20);
  Uptime now;
  stream(control, video, bitsPerSecond, now, 1);
  const Spent spent = stream(control, video, bitsPerSecond, now, 1);
  EXPECT_GT(spent.ofRate, 0.8);
  EXPECT_LT(spent.ofRate, 1.2);
}

TEST(RateControl, CodesAPageThatComesAfterAQuietScreenAtAboutAKeyframesBudget) {
  // Keyframes of a screen where little moves cost next to nothing; then a page of text appears,
  // which costs 7.7 Mbit at quantiser 20 for 1080p and halves every 8 steps.
  constexpr double bitsPerSecond = 6'000'000;
  RateControl control = controlOf(bitsPerSecond, 20);
  Uptime now;
  stream(control, Screen{2'000, 20'000, 6}, bitsPerSecond, now);
  const double quantizer = control.plan(false, now, 1).quantizer;
  EXPECT_LT(7'700'000 * std::exp2((20 - quantizer) / 8), 2 * bitsPerSecond / 4) << quantizer;
}

TEST(RateControl, FollowsAChangeOfBitRate) {
  const Screen screen{100'000, 1'500'000, 6};
  RateControl control = controlOf(6'000'000);
  Uptime now;
  stream(control, screen, 6'000'000, now);
  for (const double bitsPerSecond : {2'000'000.0, 12'000'000.0}) {
    control.setBitRate(bitsPerSecond);
    const Spent spent = stream(control, screen, bitsPerSecond, now);
    EXPECT_GT(spent.ofRate, 0.8) << bitsPerSecond;
    EXPECT_LT(spent.ofRate, 1.2) << bitsPerSecond;
  }
}

TEST(RateControl, CodesAPictureAsCoarselyAsAKeyframeForTheShareOfItThatIsNew) {
  // A screen where little moves, then another window in front, or a part of one.
  constexpr double bitsPerSecond = 6'000'000;
  const Screen screen{5'000, 4'000'000, 6};
  RateControl control = controlOf(bitsPerSecond);
  Uptime now;
  stream(control, screen, bitsPerSecond, now);
  const auto keyframe = control.plan(true, now, 1);
  control.coded(keyframe, keyframe.quantizer, screen.cost(true, keyframe.quantizer));
  for (int index = 0; index < 30; ++index) {
    now += interval;
    const auto plan = control.plan(false, now, 0.01);
    control.coded(plan, plan.quantizer, screen.cost(false, plan.quantizer));
  }
  now += interval;
  // What fits a keyframe's budget now, as the last one cost just that.
  const double fitting = keyframe.quantizer +
                         6 * std::log2(screen.cost(true, keyframe.quantizer) / (bitsPerSecond / 4));
  const auto quantizerFor = [&](double newShare) {
    RateControl copy = control;
    return copy.plan(false, now, newShare).quantizer;
  };
  EXPECT_GE(quantizerFor(1), fitting - 0.5);
  EXPECT_NEAR(quantizerFor(0.25), fitting - 12, 0.5);
  // Little new: as the pictures before it.
  EXPECT_LT(quantizerFor(0.001), fitting - 12);
}

TEST(RateControl, MakesPicturesThatStandAloneFinerAtOnce) {
  // Far cheaper at the first guess than the rate allows.
  const Screen screen{5'000, 5'000, 6};
  for (const bool independent : {false, true}) {
    RateControl control({.bitsPerSecond = 6'000'000,
                         .framesPerSecond = framesPerSecond,
                         .pixels = 1920 * 1080,
                         .independent = independent});
    Uptime now;
    const auto first = control.plan(false, now);
    control.coded(first, first.quantizer, screen.cost(true, first.quantizer));
    const auto second = control.plan(false, now + interval);
    // Standing alone, it is as fine as the rate allows at once. Between keyframes, one much finer
    // than the picture that it refers to would sharpen all of that.
    if (independent)
      EXPECT_LT(second.quantizer, first.quantizer - 5);
    else
      EXPECT_NEAR(second.quantizer, first.quantizer - 1, 1e-9);
  }
}

TEST(RateControl, GivesAKeyframeNoFinerThanAStepBelowThePictureBefore) {
  // Pictures at about quantiser 40 after a keyframe that cost little.
  const Screen screen{320'000, 320'000, 6};
  RateControl control = controlOf(6'000'000);
  Uptime now;
  const auto keyframe = control.plan(true, now);
  control.coded(keyframe, 30, 6'000'000 / 4 * 0.75);
  RateControl::Plan plan;
  for (int index = 0; index < 60; ++index) {
    // The last after a pause, for which the rate gives four pictures' worth.
    now += index == 59 ? 4 * interval : interval;
    plan = control.plan(false, now, 0.01);
    control.coded(plan, plan.quantizer, screen.cost(false, plan.quantizer));
  }
  EXPECT_GE(control.plan(true, now + interval).quantizer, plan.quantizer - 1);
}

}  // namespace
}  // namespace zavo
