#include "platform/linux/x265_video_codec.h"

#include <algorithm>
#include <string>
#include <utility>

#include <malloc.h>
#include <x265.h>

namespace zavo {
namespace {

using enum VideoCodecError;

// NAL unit types of H.265.
constexpr std::uint32_t vps = 32;
constexpr std::uint32_t pps = 34;

// How sharp a picture that stays on the screen is: low enough that text shows no ringing.
constexpr int stillQuantizer = 20;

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
    // x265 makes the sample-adaptive-offset buffers of every encoder but frees them only when the
    // filter is on. Off, as the fastest preset has it, every stream and every change of rate
    // would lose about 200 KB for good.
    p->bEnableSAO = 1;
    parse(p, "keyint", settings.intraOnly ? "1" : "-1");
    p->rc.rateControlMode = X265_RC_ABR;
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

  EncodedVideoUnit encode(const VideoPicture& picture, bool keyframe, Quality quality) override {
    if (picture.width != settings_.width || picture.height != settings_.height)
      throwError(encodingFailed);
    if (const auto bitRate = std::exchange(newBitRate_, std::nullopt)) {
      // The encoder does not take a new rate while it runs: a new one starts from a keyframe.
      setRate(*bitRate);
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
    // The encoder takes the quantiser plus one, so that 0 can mean none.
    if (quality == Quality::still)
      input.forceqp = stillQuantizer + 1;
    else if (quantizer_)
      input.forceqp = *quantizer_ + 1;

    x265_nal* nals = nullptr;
    std::uint32_t count = 0;
    if (x265_encoder_encode(encoder_.get(), &nals, &count, &input, nullptr) != 1 || count == 0)
      throwError(encodingFailed);
    return unitOf(nals, count);
  }

  void setBitRate(std::int64_t bitRate) override {
    if (kilobits(bitRate) != param_->rc.bitrate) newBitRate_ = bitRate;
  }

  void setQuantizer(std::optional<int> quantizer) override {
    quantizer_ = quantizer ? std::optional(std::clamp(*quantizer, 0, 51)) : std::nullopt;
  }

 private:
  void open() {
    encoder_.reset();
    encoder_.reset(x265_encoder_open(param_.get()));
    if (!encoder_) throwError(hardwareUnavailable);
  }

  // The average alone: a buffer model would overrule the quantiser that a still picture asks
  // for, row by row, and leave it no sharper. The queue behind the encoder bounds the bursts.
  void setRate(std::int64_t bitRate) { param_->rc.bitrate = kilobits(bitRate); }

  // The output is 32-bit length-prefixed already; parameter sets go out bare.
  static EncodedVideoUnit unitOf(const x265_nal* nals, std::uint32_t count) {
    EncodedVideoUnit unit;
    for (std::uint32_t index = 0; index < count; ++index) {
      const x265_nal& nal = nals[index];
      if (nal.sizeBytes <= 4) throwError(encodingFailed);
      const ByteView bytes(nal.payload, nal.sizeBytes);
      if (nal.type >= vps && nal.type <= pps)
        unit.parameterSets.push_back(toBytes(bytes.subspan(4)));
      else
        append(unit.bytes, bytes);
    }
    unit.keyframe = unit.parameterSets.size() == 3;
    if (unit.bytes.empty() || (!unit.keyframe && !unit.parameterSets.empty()))
      throwError(encodingFailed);
    return unit;
  }

  VideoEncoderSettings settings_;
  std::unique_ptr<x265_param, ParamFree> param_;
  std::unique_ptr<x265_encoder, EncoderClose> encoder_;
  std::int64_t pictureCount_ = 0;
  std::optional<int> quantizer_;
  std::optional<std::int64_t> newBitRate_;
};

}  // namespace

std::unique_ptr<VideoEncoder> X265VideoCodec::makeEncoder(
    const VideoEncoderSettings& settings) const {
  return std::make_unique<X265Encoder>(settings);
}

}  // namespace zavo
