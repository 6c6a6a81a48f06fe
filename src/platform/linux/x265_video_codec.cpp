#include "platform/linux/x265_video_codec.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>

#include <malloc.h>
#include <x265.h>

#include "platform/linux/hevc_level.h"
#include "platform/linux/new_content.h"
#include "platform/linux/rate_control.h"

namespace zavo {
namespace {

using enum VideoCodecError;

// NAL unit types of H.265.
constexpr std::uint32_t vps = 32;
constexpr std::uint32_t sps = 33;
constexpr std::uint32_t pps = 34;

// Each picture is cut into slices of two rows of blocks, which x265 filters and entropy codes side
// by side: in one slice those steps are left to a single thread for much of each picture. A second
// frame encoder would overlap them with the next picture instead, but only with two pictures inside
// the encoder, which would hold back every picture by one more. x265 3.5 corrupts its heap when
// given more than 12 slices.
constexpr unsigned rowsPerSlice = 2;
constexpr unsigned mostSlices = 8;
constexpr int blockSize = 64;

// The units sent run ahead of the bit rate by up to about a second of it, with a keyframe or a
// picture at rest and the pictures behind it. The level that the stream states takes twice the
// rate, in every second and in its buffer.
constexpr std::int64_t levelHeadroom = 2;

// A picture of which at least this share is new, as of a video, has little in the one before it
// for the star search to follow.
constexpr double mostlyNew = 0.5;

// The offset filter sharpens text picture after picture, for few bits: a page that scrolls comes
// out about 10 dB sharper with it. In a video it finds little to mend and takes over a third of the
// encoder's time. So after a run of pictures mostly new, as long as a quarter of a second at the
// rate asked, the pictures between keyframes go without it, until a run as long of pictures with
// less than this share new, or a picture at rest. A running encoder keeps the filter's use as it
// was opened with, so each change starts the stream afresh from a keyframe.
constexpr double littleNew = 0.25;
constexpr int runsPerSecond = 4;
// x265's choice of the pictures that the filter is tried on: all of them, or keyframes alone.
constexpr int filterEveryPicture = 4;
constexpr int filterKeyframes = 1;
// A keyframe holds back the pictures behind it for as long as x265 takes over it. At this level it
// weighs fewer of the intra modes in full: a keyframe of text costs as many bits at the same
// quality, in about a tenth less of the encoder's time.
constexpr int keyframeRdLevel = 1;

struct ParamFree {
  void operator()(x265_param* param) const { x265_param_free(param); }
};
struct EncoderClose {
  void operator()(x265_encoder* encoder) const { x265_encoder_close(encoder); }
};

int kilobits(std::int64_t bitRate) {
  return static_cast<int>(std::clamp<std::int64_t>(bitRate / 1000, 1, 2'000'000));
}

void parse(x265_param* param, const char* name, const std::string& value) {
  if (x265_param_parse(param, name, value.c_str()) != 0) throwError(hardwareUnavailable);
}

// x265 states the lowest level that takes the pictures' size and rate, and with a constant
// quantiser it may be told no other. The level's byte in the video and sequence parameter sets, at
// a fixed place in their payload, is raised to `idc` where that is higher.
void stateLevel(Bytes& set, int idc) {
  const std::uint32_t type = set.at(0) >> 1 & 0x3f;
  if (type != vps && type != sps) return;
  // Behind the header and the set's own first fields, then the profile and the tier, the flags of
  // compatible profiles and those of constraints.
  const std::size_t levelAt = type == vps ? 17 : 14;
  std::size_t payload = 0;
  int zeros = 0;
  for (std::uint8_t& byte : set) {
    // A byte that keeps the payload from looking like a start code is not part of it.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    if (payload++ != levelAt) continue;
    // A level is never so low that it could take part in such a pattern, before or after.
    if (byte < idc && byte > 3) byte = static_cast<std::uint8_t>(idc);
    return;
  }
  throwError(encodingFailed);
}

// Whether a stream's pictures show a video, from the share of each that is new.
class MotionWatch {
 public:
  explicit MotionWatch(int framesPerSecond) : run_(std::max(1, framesPerSecond / runsPerSecond)) {}

  // Takes the share of the next picture that is new, none where each picture stands by itself;
  // whether the stream turns at it from text to a video or back.
  bool turns(std::optional<double> newShare, bool atRest) {
    const bool was = moving_;
    if (!newShare || atRest) {
      moving_ = false;
      against_ = 0;
    } else if (moving_ ? *newShare < littleNew : *newShare >= mostlyNew) {
      if (++against_ >= run_) {
        moving_ = !moving_;
        against_ = 0;
      }
    } else {
      against_ = 0;
    }
    return moving_ != was;
  }

  bool moving() const { return moving_; }

 private:
  int run_;
  bool moving_ = false;
  // Pictures in a row that are not what the stream shows now.
  int against_ = 0;
};

class X265Encoder final : public VideoEncoder {
 public:
  explicit X265Encoder(const VideoEncoderSettings& settings) : settings_(settings) {
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 ||
        settings.height % 2 != 0 || settings.framesPerSecond < 1)
      throwError(hardwareUnavailable);
    param_.reset(x265_param_alloc());
    if (!param_ || x265_param_default_preset(param_.get(), "ultrafast", "zerolatency") != 0)
      throwError(hardwareUnavailable);
    x265_param* p = param_.get();
    p->sourceWidth = settings.width;
    p->sourceHeight = settings.height;
    p->fpsNum = static_cast<std::uint32_t>(settings.framesPerSecond);
    p->fpsDenom = 1;
    p->internalCsp = X265_CSP_I420;
    p->logLevel = X265_LOG_ERROR;
    p->bAnnexB = 0;
    p->bRepeatHeaders = 1;
    p->bEmitInfoSEI = 0;
    p->bOpenGOP = 0;
    p->bframes = 0;
    p->lookaheadDepth = 0;
    p->scenecutThreshold = 0;
    p->frameNumThreads = 1;
    // Larger blocks cost fewer bits for the flat areas of a desktop and leave fewer rows to wait on
    // one another. Every encoder of the process has to use the same size.
    parse(p, "ctu", std::to_string(blockSize));
    const auto rows = static_cast<unsigned>((settings.height + blockSize - 1) / blockSize);
    p->maxSlices = std::clamp(rows / rowsPerSlice, 1u, mostSlices);
    // A page that scrolls moves further between two pictures than the fastest search looks, the
    // more so when the stream falls behind the screen: then every block of it is coded afresh.
    // The star search follows it, and costs less than those blocks would.
    parse(p, "me", "star");
    // x265 makes the filter's buffers for every encoder but frees them only when the filter is on:
    // off, every stream would lose about 200 KB for good.
    p->bEnableSAO = 1;
    p->selectiveSAO = filterEveryPicture;
    // Keyframes come when they are asked for, each picture of an intra-only encoder among them. An
    // interval of 1 would mark the stream as of an intra profile, which decoders in hardware
    // refuse.
    parse(p, "keyint", "-1");
    setRate(settings.bitRate);
    p->vui.bEnableVideoSignalTypePresentFlag = 1;
    p->vui.videoFormat = 5;
    p->vui.bEnableVideoFullRangeFlag = 0;
    p->vui.bEnableColorDescriptionPresentFlag = 1;
    p->vui.colorPrimaries = 1;
    p->vui.transferCharacteristics = 1;
    p->vui.matrixCoeffs = 6;
    open();
  }

  ~X265Encoder() override {
    encoder_.reset();
    // A closed encoder frees tens of megabytes of pictures and tables, which the C library would
    // keep for the process. The helper mostly idles between streams, so they go back to the system.
    malloc_trim(0);
  }

  std::optional<EncodedVideoUnit> encode(const VideoPicture& picture, bool keyframe,
                                         Quality quality) override {
    if (picture.width != settings_.width || picture.height != settings_.height)
      throwError(encodingFailed);
    // Of every picture, one at rest too, as the next refers to it.
    std::optional<double> newShare;
    if (!settings_.intraOnly) newShare = newContent_.share(picture);
    const bool turned = motion_.turns(newShare, quality == Quality::still);
    // A rate that needs another level needs a new stream, and so does a video after text or text
    // after a video. It starts from a keyframe, and the picture held comes out first.
    const auto bitRate = std::exchange(newBitRate_, std::nullopt);
    const bool afresh = (bitRate && levelFor(*bitRate) != level_) || turned;
    std::optional<EncodedVideoUnit> unit;
    if (afresh) unit = flush();
    if (bitRate) setRate(*bitRate);
    if (afresh) {
      param_->selectiveSAO = motion_.moving() ? filterKeyframes : filterEveryPicture;
      open();
      keyframe = true;
    }
    x265_picture input;
    x265_picture_init(param_.get(), &input);
    input.planes[0] = const_cast<std::uint8_t*>(picture.y);
    input.planes[1] = const_cast<std::uint8_t*>(picture.u);
    input.planes[2] = const_cast<std::uint8_t*>(picture.v);
    input.stride[0] = picture.strideY;
    input.stride[1] = picture.strideU;
    input.stride[2] = picture.strideV;
    input.pts = pictureCount_++;
    input.sliceType = keyframe || settings_.intraOnly ? X265_TYPE_IDR : X265_TYPE_AUTO;
    Held held{.number = picture.number};
    std::optional<double> quantizer;
    analyse(analysisFor(input.sliceType == X265_TYPE_IDR, newShare));
    if (quality == Quality::still) {
      quantizer = quantizer_.value_or(restQuantizer);
    } else {
      // Each picture of an intra-only encoder is one of its stream, not one that starts it afresh.
      held.plan = rateControl_->plan(keyframe && !settings_.intraOnly, currentUptime(), newShare);
      quantizer = quantizer_ ? std::optional<double>(*quantizer_) : held.plan->quantizer;
    }
    // The encoder takes the quantiser plus one, so that 0 can mean none.
    if (quantizer) input.forceqp = static_cast<int>(std::lround(*quantizer)) + 1;

    x265_nal* nals = nullptr;
    std::uint32_t count = 0;
    x265_picture output;
    const int encoded = x265_encoder_encode(encoder_.get(), &nals, &count, &input, &output);
    if (encoded < 0) throwError(encodingFailed);
    held_.push_back(held);
    if (encoded == 1) {
      if (unit) throwError(encodingFailed);
      unit = unitOf(nals, count, output);
    }
    // A picture's unit comes out of the call after the one that takes it, so that the next picture
    // is grabbed while this one is encoded. The encoder holds no more than the one just given.
    if (held_.size() > 1) {
      if (unit) throwError(encodingFailed);
      unit = flush();
    }
    return unit;
  }

  // x265 means its flush for the end of a stream, but with neither look-ahead nor B-frames it
  // takes pictures again afterwards as it did before, in the same stream.
  std::optional<EncodedVideoUnit> flush() override {
    if (held_.empty()) return std::nullopt;
    x265_nal* nals = nullptr;
    std::uint32_t count = 0;
    x265_picture output;
    if (x265_encoder_encode(encoder_.get(), &nals, &count, nullptr, &output) != 1)
      throwError(encodingFailed);
    return unitOf(nals, count, output);
  }

  void setBitRate(std::int64_t bitRate) override {
    newBitRate_ = kilobits(bitRate) == param_->rc.bitrate ? std::nullopt : std::optional(bitRate);
  }

  void setQuantizer(std::optional<int> quantizer) override {
    quantizer_ = quantizer ? std::optional(std::clamp(*quantizer, 0, 51)) : std::nullopt;
  }

 private:
  // What may differ from one picture to the next in how x265 analyses it.
  struct Analysis {
    int searchMethod = 0;
    int rdLevel = 0;
    bool operator==(const Analysis&) const = default;
  };

  void open() {
    encoder_.reset();
    encoder_.reset(x265_encoder_open(param_.get()));
    if (!encoder_) throwError(hardwareUnavailable);
    analysis_ = {.searchMethod = param_->searchMethod, .rdLevel = param_->rdLevel};
  }

  // The star search follows a page that scrolls further than the fastest search looks. On a
  // picture that is mostly new it finds no more than the fastest one, in about a seventh more of
  // the encoder's time.
  Analysis analysisFor(bool keyframe, std::optional<double> newShare) const {
    if (keyframe) return {.searchMethod = analysis_.searchMethod, .rdLevel = keyframeRdLevel};
    return {
        .searchMethod = newShare && *newShare >= mostlyNew ? X265_DIA_SEARCH : param_->searchMethod,
        .rdLevel = param_->rdLevel};
  }

  void analyse(const Analysis& wanted) {
    if (wanted == analysis_) return;
    if (!current_) current_.reset(x265_param_alloc());
    if (!current_) throwError(encodingFailed);
    x265_encoder_parameters(encoder_.get(), current_.get());
    current_->searchMethod = wanted.searchMethod;
    current_->rdLevel = wanted.rdLevel;
    // x265 takes one change at a time: while the last waits for a picture, it refuses the next
    // with 1, and this one is asked again with the next picture.
    const int changed = x265_encoder_reconfig(encoder_.get(), current_.get());
    if (changed < 0) throwError(encodingFailed);
    if (changed == 0) analysis_ = wanted;
  }

  int levelFor(std::int64_t bitRate) const {
    const auto level =
        HEVCLevel::lowestFor(settings_.width, settings_.height, settings_.framesPerSecond,
                             levelHeadroom * bitRate, levelHeadroom * bitRate);
    if (!level) throwError(hardwareUnavailable);
    return level->idc;
  }

  // Every quantiser is set here, none by x265's own average: its buffer fills by a picture's share
  // of the rate for each picture, however long it came after the one before, and it would code a
  // picture at rest, which the stream pays for over its own time, as coarsely as a moving one.
  void setRate(std::int64_t bitRate) {
    const auto bitsPerSecond = static_cast<double>(bitRate);
    if (rateControl_)
      rateControl_->setBitRate(bitsPerSecond);
    else
      rateControl_.emplace(
          RateControl::Settings{.bitsPerSecond = bitsPerSecond,
                                .framesPerSecond = settings_.framesPerSecond,
                                .pixels = static_cast<double>(settings_.width) * settings_.height,
                                // Finer than a picture at rest, a moving one would spend the stream
                                // and the encoder's time on what nobody sees.
                                .finest = restQuantizer,
                                .independent = settings_.intraOnly});
    param_->rc.rateControlMode = X265_RC_CQP;
    param_->rc.bitrate = kilobits(bitRate);
    level_ = levelFor(bitRate);
  }

  // The output is 32-bit length-prefixed already; parameter sets go out bare.
  EncodedVideoUnit unitOf(const x265_nal* nals, std::uint32_t count, const x265_picture& output) {
    if (held_.empty() || count == 0) throwError(encodingFailed);
    const Held held = held_.front();
    held_.pop_front();
    EncodedVideoUnit unit{.picture = held.number};
    for (std::uint32_t index = 0; index < count; ++index) {
      const x265_nal& nal = nals[index];
      if (nal.sizeBytes <= 4) throwError(encodingFailed);
      const ByteView bytes(nal.payload, nal.sizeBytes);
      if (nal.type >= vps && nal.type <= pps) {
        unit.parameterSets.push_back(toBytes(bytes.subspan(4)));
        stateLevel(unit.parameterSets.back(), level_);
      } else
        append(unit.bytes, bytes);
    }
    unit.keyframe = unit.parameterSets.size() == 3;
    if (unit.bytes.empty() || (!unit.keyframe && !unit.parameterSets.empty()))
      throwError(encodingFailed);
    // x265 counts past the coarsest quantiser that it codes with. Within a step of it, its average
    // has all but run out of room.
    unit.coarsest = output.frameData.qp >= 47;
    unit.quantizer = std::clamp(output.frameData.qp, 0.0, 51.0);
    if (held.plan) {
      std::size_t bytes = unit.bytes.size();
      for (const Bytes& set : unit.parameterSets) bytes += set.size();
      rateControl_->coded(*held.plan, unit.quantizer, 8 * static_cast<double>(bytes));
    }
    return unit;
  }

  // A picture given to the encoder whose unit has not come out.
  struct Held {
    std::int64_t number = 0;
    // None for a picture at rest, which the stream spends beyond its rate.
    std::optional<RateControl::Plan> plan;
  };

  VideoEncoderSettings settings_;
  std::unique_ptr<x265_param, ParamFree> param_;
  std::unique_ptr<x265_encoder, EncoderClose> encoder_;
  // The encoder's settings as changed for a picture, and the analysis it uses now.
  std::unique_ptr<x265_param, ParamFree> current_;
  Analysis analysis_;
  std::int64_t pictureCount_ = 0;
  std::optional<int> quantizer_;
  std::optional<std::int64_t> newBitRate_;
  // The numbers of the pictures given to the encoder whose units have not come out, oldest first.
  std::deque<Held> held_;
  std::optional<RateControl> rateControl_;
  NewContent newContent_;
  MotionWatch motion_{settings_.framesPerSecond};
  // The level that the stream states.
  int level_ = 0;
};

}  // namespace

std::unique_ptr<VideoEncoder> X265VideoCodec::makeEncoder(
    const VideoEncoderSettings& settings) const {
  return std::make_unique<X265Encoder>(settings);
}

}  // namespace zavo
