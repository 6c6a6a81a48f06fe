#include "app/system/watched_stream.h"

#include "app/system/running_helper.h"
#include "crypto/random.h"
#include "support/system.h"

namespace zavo {

WatchedStream::WatchedStream(RawPeer& phone, Device& device,
                             std::optional<VideoStreamExpectedDesktop> desktop, std::string host) {
  const Uuid requestID = randomUuid();
  const VideoStreamRequest asked({.resolution = VideoStreamResolution::p1080,
                                  .frameRate = VideoStreamFrameRate::fps30,
                                  .targetBitRate = 4'000'000,
                                  .nonce = randomBytes(16),
                                  .expectedDesktop = std::move(desktop)});
  if (!phone.send(
          sample::frameOf({device.sign(HelperMessageType::videoStreamRequest, asked, requestID)})))
    return;
  const auto offered = signedReply(phone);
  if (!offered || offered->messageType != HelperMessageType::videoStreamOffer) return;
  client_ = std::make_unique<ContinuousVideoTLSClient>(
      std::move(host),
      AuthenticatedVideoStreamOffer{json::decode<VideoStreamOffer>(offered->payload), requestID,
                                    device.session->sessionID(), device.session->helperIdentity(),
                                    device.identity},
      device.key, std::make_shared<ContinuousVideoDecodeGate>());
  watcher_ = std::jthread([this] {
    try {
      client_->receive([this](const ContinuousVideoImage& image) {
        width_ = image.picture.width();
        height_ = image.picture.height();
        ++pictures_;
      });
    } catch (...) {
      ending_ = std::current_exception();
    }
    ended_ = true;
  });
}

WatchedStream::~WatchedStream() {
  if (client_) client_->cancel();
}

bool WatchedStream::ends() {
  return eventually([&] { return ended_.load(); });
}

}  // namespace zavo
