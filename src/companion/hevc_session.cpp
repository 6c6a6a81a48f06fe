#include "companion/hevc_session.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace zavo {

struct DecodedPicture::Frame {
  AVFrame* frame = av_frame_alloc();
  ~Frame() { av_frame_free(&frame); }
};

int DecodedPicture::width() const { return frame_->frame->width; }
int DecodedPicture::height() const { return frame_->frame->height; }

std::vector<std::uint8_t> DecodedPicture::bgra() const {
  const AVFrame& f = *frame_->frame;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(f.width) * f.height * 4);
  const bool full = f.color_range == AVCOL_RANGE_JPEG;
  const bool bt709 = f.colorspace == AVCOL_SPC_BT709;
  const libyuv::YuvConstants* matrix =
      bt709  ? (full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants)
      : full ? &libyuv::kYuvJPEGConstants
             : &libyuv::kYuvI601Constants;
  libyuv::I420ToARGBMatrix(f.data[0], f.linesize[0], f.data[1], f.linesize[1], f.data[2],
                           f.linesize[2], pixels.data(), f.width * 4, matrix, f.width, f.height);
  return pixels;
}

std::vector<std::uint8_t> DecodedPicture::luma() const {
  const AVFrame& f = *frame_->frame;
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(f.width) * f.height);
  for (int row = 0; row < f.height; ++row)
    std::memcpy(plane.data() + static_cast<std::size_t>(row) * f.width,
                f.data[0] + static_cast<std::ptrdiff_t>(row) * f.linesize[0],
                static_cast<std::size_t>(f.width));
  return plane;
}

struct HEVCSession::Context {
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  ~Context() {
    avcodec_free_context(&codec);
    av_packet_free(&packet);
  }
};

namespace {

constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

// Errors that the decoder reported on this thread. Some it only reports and then patches over, a
// picture that a unit refers to and the stream never carried among them: it makes one up.
thread_local int errorsReported = 0;

void countErrors(void* source, int level, const char* format, va_list arguments) {
  if (level <= AV_LOG_ERROR) ++errorsReported;
  av_log_default_callback(source, level, format, arguments);
}

void appendAnnexB(Bytes& to, ByteView unit) {
  to.insert(to.end(), std::begin(startCode), std::end(startCode));
  append(to, unit);
}

}  // namespace

HEVCStatusKind statusKind(int status) {
  switch (status) {
    case AVERROR_INVALIDDATA:
    // A feature of the stream that the decoder does not implement.
    case AVERROR_PATCHWELCOME: return HEVCStatusKind::badData;
    case AVERROR_DECODER_NOT_FOUND: return HEVCStatusKind::unavailable;
    case AVERROR_BUG:
    case AVERROR_BUG2: return HEVCStatusKind::malfunction;
    default: return HEVCStatusKind::other;
  }
}

std::optional<std::vector<Bytes>> orderedParameterSets(const std::vector<Bytes>& sets) {
  if (sets.size() != 3) return std::nullopt;
  std::vector<Bytes> ordered;
  for (int type = 32; type <= 34; ++type) {
    const Bytes* match = nullptr;
    for (const Bytes& set : sets) {
      if (set.empty() || (set[0] >> 1 & 0x3f) != type) continue;
      if (match != nullptr) return std::nullopt;
      match = &set;
    }
    if (match == nullptr) return std::nullopt;
    ordered.push_back(*match);
  }
  return ordered;
}

HEVCSession::HEVCSession(std::unique_ptr<Context> context, std::vector<Bytes> parameterSets)
    : context_(std::move(context)), parameterSets_(std::move(parameterSets)) {}

HEVCSession::~HEVCSession() = default;

std::unique_ptr<HEVCSession> HEVCSession::open(const std::vector<Bytes>& parameterSets,
                                               Result& outcome) {
  static std::once_flag counting;
  std::call_once(counting, [] { av_log_set_callback(countErrors); });
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  if (codec == nullptr) {
    outcome = {Outcome::unavailable, 0, nullptr};
    return nullptr;
  }
  auto context = std::make_unique<Context>();
  context->codec = avcodec_alloc_context3(codec);
  if (context->codec == nullptr || context->packet == nullptr) {
    outcome = {Outcome::creationFailed, AVERROR(ENOMEM), nullptr};
    return nullptr;
  }
  // Slices in parallel, never frames: a frame thread would hold each picture back.
  context->codec->thread_type = FF_THREAD_SLICE;
  context->codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // A damaged stream or one that refers to a picture it never carried is refused, rather than
  // patched up and shown.
  context->codec->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  if (const int status = avcodec_open2(context->codec, codec, nullptr); status < 0) {
    outcome = {Outcome::unavailable, status, nullptr};
    return nullptr;
  }
  outcome = {};
  return std::unique_ptr<HEVCSession>(new HEVCSession(std::move(context), parameterSets));
}

HEVCSession::Result HEVCSession::decode(ByteView nalUnits, bool withParameterSets) {
  Bytes annexB;
  annexB.reserve(nalUnits.size() + 256);
  if (withParameterSets)
    for (const Bytes& set : parameterSets_) appendAnnexB(annexB, set);
  for (ByteView rest = nalUnits; rest.size() >= 4;) {
    const auto length = readBigEndian<std::uint32_t>(takeUpTo(rest, 4));
    appendAnnexB(annexB, takeUpTo(rest, length));
  }
  AVPacket* packet = context_->packet;
  av_packet_unref(packet);
  if (av_new_packet(packet, static_cast<int>(annexB.size())) < 0)
    return {Outcome::rejected, AVERROR(ENOMEM), nullptr};
  std::memcpy(packet->data, annexB.data(), annexB.size());
  errorsReported = 0;
  if (const int status = avcodec_send_packet(context_->codec, packet); status < 0)
    return {Outcome::rejected, status, nullptr};
  if (errorsReported > 0) return {Outcome::rejected, AVERROR_INVALIDDATA, nullptr};
  auto picture = std::make_shared<DecodedPicture::Frame>();
  const int status = avcodec_receive_frame(context_->codec, picture->frame);
  if (status == AVERROR(EAGAIN)) return {Outcome::noPicture, 0, nullptr};
  if (status < 0) return {Outcome::rejected, status, nullptr};
  if (picture->frame->format != AV_PIX_FMT_YUV420P) return {Outcome::rejected, 0, nullptr};
  return {Outcome::ok, 0, std::move(picture)};
}

}  // namespace zavo
