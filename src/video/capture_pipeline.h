// The screen of one display turned into encoded pictures, on two threads of its own: one waits for
// the display to change and grabs it, no faster than the frame rate allows and, while the encoder
// is busy, just in time for it to finish; the other encodes. The encoder may go on with one picture
// while the next is grabbed, and gives it out at once when no next one is coming: none stays in it
// while the screen is still. Each unit carries the time of its own picture.
//
// A still screen costs nothing: no change, no grab. The first picture is always taken, the last
// change always reaches the encoder, and a picture that has come to rest is sharpened: encoded
// again, each time finer, as often as the bit rate pays for, until text on it shows no ringing.
// Where even the coarsest pictures cost more than the bit rate, the pictures come less often.
// Between the two threads the newest picture wins; units of the stream are not dropped, and once
// `maximumQueuedUnits` wait the encoder waits too, so a slow reader lowers the frame rate and not
// the memory. The units are numbered as they are queued, from 1 without a gap, and their times
// rise by a microsecond at least. Only a reader that fell far behind, as a device that stopped
// reading for a while, has the units that waited for it dropped: the pipeline then goes on from a
// keyframe of the present, numbered and stamped on from the last unit handed out, as if they had
// never been.
//
// Its operations may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/screen_capture.h"
#include "platform/video_codec.h"
#include "video/planar_picture.h"

namespace zavo {

class CapturePipeline {
 public:
  static constexpr std::size_t maximumQueuedUnits = 2;

  struct Settings {
    // 0 for the main display.
    std::uint32_t displayID = 0;
    PictureSize box;
    int framesPerSecond = 30;
    std::int64_t bitRate = 0;
    // Every unit a keyframe.
    bool intraOnly = false;
    // A unit larger than this is encoded again, more coarsely.
    std::optional<std::size_t> maximumUnitBytes;
    // How often a changing screen gives a keyframe, from which a device that stopped decoding for a
    // while can start again. The changes of the screen while one is encoded go into fewer
    // pictures: at 1080p x265 takes about a tenth of a second over a keyframe of text, at 2160p
    // about a fifth.
    Seconds keyframeInterval = 4s;
    // How long the screen must be still before its picture is sharpened.
    Seconds restDelay = 0.25s;
    // Called on the encoder's thread once a unit is queued, and once the pipeline has ended, so
    // that a reader need not keep asking. Called with no lock held.
    std::function<void()> ready;
  };

  struct Unit {
    // From 1.
    std::uint64_t sequence = 0;
    PictureSize size;
    // When the screen showed it.
    Uptime captured;
    EncodedVideoUnit encoded;

    std::size_t byteCount() const;
  };

  struct Statistics {
    // Changes of the screen seen, and those of them folded into a later picture by the cadence.
    std::uint64_t changesSeen = 0;
    std::uint64_t changesFolded = 0;
    std::uint64_t picturesGrabbed = 0;
    // Grabbed pictures that a newer one replaced before the encoder took them.
    std::uint64_t picturesReplaced = 0;
    std::uint64_t unitsEncoded = 0;
    std::int64_t queuedUnits = 0;
    std::int64_t queuedBytes = 0;
  };

  // Opens the display and the encoder and starts. Throws `ScreenCaptureError` or
  // `VideoCodecError`.
  CapturePipeline(const ScreenCapture& capture, const VideoCodec& codec, Settings settings);
  // Stops both threads and waits for them.
  ~CapturePipeline();
  CapturePipeline(const CapturePipeline&) = delete;
  CapturePipeline& operator=(const CapturePipeline&) = delete;

  const ScreenDisplay& display() const { return display_; }
  PictureSize outputSize() const { return outputSize_; }

  // The oldest unit not handed out yet, or nothing. It stays queued until `release`. Rethrows
  // what ended the pipeline.
  std::shared_ptr<const Unit> take();
  // Ends the wait of the unit with this sequence. `stalled` when its reader took so long over it
  // that what was made behind it is stale: the units not handed out yet are dropped, with what the
  // encoder holds, and the next unit is a keyframe of the present.
  void release(std::uint64_t sequence, bool stalled = false);
  // Ends the pipeline as failed, with `Error<ScreenCaptureError>` `captureFailed`.
  void fail();

  void setBitRate(std::int64_t bitRate);
  Statistics statistics() const;

 private:
  struct Queued {
    std::shared_ptr<const Unit> unit;
    bool handedOut = false;
  };

  void captureLoop();
  void encodeLoop();
  // The earliest time for the next grab, given when the frame interval ends and how long a grab
  // takes.
  Uptime nextGrabDue(Uptime intervalEnds, Seconds grabbing);
  void grabNow(ScreenCaptureStream& stream);
  // Gives the encoder a picture and takes what unit it gives out; `afresh` asks for a keyframe.
  std::optional<Unit> encode(const PlanarPicture& picture, bool still, bool afresh = false);
  // Drops what the encoder holds and gives it the present as a keyframe: the newest picture, or
  // the last one, stamped now, if the screen is at rest.
  std::optional<Unit> restart(bool atRest);
  // The picture at rest once more, finer than the device shows it, as finely as the bit rate pays
  // for in `sharpeningStep`; nothing once it is as sharp as it gets.
  std::optional<Unit> sharpen(const PlanarPicture& picture);
  // What the device shows once it has this unit of a screen that changed.
  void shown(const Unit& unit);
  // Numbers and stamps a unit that goes out.
  void queue(Unit unit);
  // The pipeline's unit of the oldest picture that the encoder held.
  std::optional<Unit> unitOf(std::optional<EncodedVideoUnit> encoded);
  void end(std::exception_ptr reason);
  bool stopping() const;
  // Whether a newer picture waits for the encoder.
  bool pictureWaiting() const;

  const Settings settings_;
  std::unique_ptr<ScreenCaptureStream> stream_;
  ScreenDisplay display_;
  PictureSize outputSize_;
  std::unique_ptr<VideoEncoder> encoder_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  // Filled by the capture thread, waiting for the encoder, and last encoded.
  std::unique_ptr<PlanarPicture> filling_;
  std::unique_ptr<PlanarPicture> pending_;
  std::unique_ptr<PlanarPicture> encoding_;
  bool pendingIsNew_ = false;
  bool stillWanted_ = false;
  // Set when units were dropped for a reader that fell behind, until the encoder starts afresh.
  bool restartWanted_ = false;
  // Whether the encoder holds a picture whose unit has not come out.
  bool encoderHolds_ = false;
  // The last unit handed out, from which the stream goes on after units were dropped.
  std::uint64_t lastHandedOut_ = 0;
  std::optional<Uptime> lastHandedOutStamp_;
  std::optional<std::int64_t> newBitRate_;
  // Since when the encoder is busy with a picture, and how long it took with the last one.
  std::optional<Uptime> encodingSince_;
  Seconds lastEncoding_{0};
  // When the capture will have the next picture ready, once it has seen a change for it.
  std::optional<Uptime> nextPictureBy_;
  // When the units given out so far have been sent at the bit rate.
  std::optional<Uptime> paidUntil_;
  // Whether the last unit was at or near the coarsest quantiser, where only fewer pictures spend
  // less.
  bool atCoarsest_ = false;
  std::deque<Queued> queue_;
  Statistics statistics_;

  // A picture given to the encoder whose unit has not come out: when the screen showed it, and when
  // the encoder took it.
  struct Held {
    std::int64_t number = 0;
    Uptime captured;
    Uptime since;
  };

  // The encoder thread's own. Read in its waits too, which run on that thread.
  std::deque<Held> held_;
  // From giving the encoder a picture to its unit, the last time.
  Seconds pictureLatency_{0};
  std::int64_t lastPictureNumber_ = 0;
  std::uint64_t lastSequence_ = 0;
  std::optional<Uptime> lastStamp_;
  std::int64_t bitRate_ = settings_.bitRate;
  std::optional<Uptime> lastKeyframe_;
  std::optional<int> quantizer_;
  // The quantiser and size of the last unit given out.
  struct Made {
    double quantizer = 0;
    std::size_t bytes = 0;
  };
  std::optional<Made> lastUnit_;
  // How sharp the screen is as the device shows it: the coarsest quantiser of the units since the
  // last keyframe or step of sharpening, and what a keyframe of it would cost at quantiser 0, by
  // the usual halving for every six steps.
  struct Shown {
    double quantizer = 0;
    double bitsAtFinest = 0;
  };
  std::optional<Shown> shown_;

  std::thread encodeThread_;
  std::thread captureThread_;
};

}  // namespace zavo
