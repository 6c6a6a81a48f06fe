#include <gtest/gtest.h>

#include "core/stream/video_stream_offer.h"
#include "support/errors.h"
#include "support/form.h"

namespace zavo {
namespace {

using enum VideoStreamNegotiationError;
using Fields = VideoStreamRequest::Fields;

Fields requestFields() {
  return {.resolution = VideoStreamResolution::p1440,
          .frameRate = VideoStreamFrameRate::fps60,
          .targetBitRate = 12'000'000,
          .nonce = Bytes(16, 1)};
}

VideoStreamRequest request() { return VideoStreamRequest(requestFields()); }

VideoStreamOffer::Fields offerFields() {
  return {.request = request(),
          .streamID = sample::uuid(0xab),
          .generation = 7,
          .port = 40'000,
          .certificateSHA256 = Bytes(32, 1),
          .issuedUnixMilliseconds = 1'000'000,
          .expiresUnixMilliseconds = 1'020'000};
}

TEST(VideoStreamRequest, IsWrittenWithItsFrameRateAsANumber) {
  auto fields = requestFields();
  fields.expectedDesktop = VideoStreamExpectedDesktop{
      .width = 3024,
      .height = 1964,
      .target = VideoStreamDesktopTarget{5, "aBcDeF01-2345-6789-abcd-ef0123456789"}};
  expectForm(VideoStreamRequest(fields),
             R"({"expectedDesktop":{"height":1964,"target":{"displayID":5,)"
             R"("uuid":"aBcDeF01-2345-6789-abcd-ef0123456789"},"width":3024},"frameRate":60,)"
             R"("nonce":"AQEBAQEBAQEBAQEBAQEBAQ==","resolution":"p1440","targetBitRate":12000000,)"
             R"("version":1})");
  expectForm(request(), R"({"frameRate":60,"nonce":"AQEBAQEBAQEBAQEBAQEBAQ==",)"
                        R"("resolution":"p1440","targetBitRate":12000000,"version":1})");
}

TEST(VideoStreamRequest, RefusesWhatItCannotServe) {
  const std::vector<std::function<void(Fields&)>> changes{
      [](Fields& f) { f.version = 2; },
      [](Fields& f) { f.targetBitRate = 499'999; },
      [](Fields& f) { f.targetBitRate = 100'000'001; },
      [](Fields& f) { f.nonce.resize(15); },
      [](Fields& f) { f.nonce.resize(65); },
      [](Fields& f) {
        f.expectedDesktop = VideoStreamExpectedDesktop{1, 1080};
      },
      [](Fields& f) {
        f.expectedDesktop = VideoStreamExpectedDesktop{1920, 32'769};
      },
      [](Fields& f) {
        f.expectedDesktop = {1920, 1080, VideoStreamDesktopTarget{0, sample::uuid(1).text()}};
      },
      [](Fields& f) {
        f.expectedDesktop = {1920, 1080, VideoStreamDesktopTarget{1, "main"}};
      },
  };
  for (std::size_t index = 0; index < changes.size(); ++index) {
    auto fields = requestFields();
    changes[index](fields);
    EXPECT_ERROR(VideoStreamRequest(fields), invalidRequest) << index;
  }
  auto edges = requestFields();
  edges.targetBitRate = 100'000'000;
  edges.nonce.resize(64);
  edges.expectedDesktop = {2, 32'768, VideoStreamDesktopTarget{1, sample::uuid(1).text()}};
  EXPECT_NO_THROW(VideoStreamRequest{edges});

  const std::string text = R"({"frameRate":25,"nonce":"AQEBAQEBAQEBAQEBAQEBAQ==",)"
                           R"("resolution":"p1440","targetBitRate":12000000,"version":1})";
  EXPECT_ERROR(fromJSONText<VideoStreamRequest>(text), invalidRequest);
}

TEST(VideoStreamOffer, WritesItsStreamIDInUpperCase) {
  const std::string text = jsonText(VideoStreamOffer(offerFields()));
  EXPECT_NE(text.find(R"("streamID":"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB")"), std::string::npos);
  EXPECT_EQ(fromJSONText<VideoStreamOffer>(text), VideoStreamOffer(offerFields()));
}

TEST(VideoStreamOffer, RefusesAMalformedOffer) {
  const std::vector<std::function<void(VideoStreamOffer::Fields&)>> changes{
      [](auto& f) { f.generation = 0; },
      [](auto& f) { f.port = 0; },
      [](auto& f) { f.certificateSHA256.resize(31); },
      [](auto& f) { f.issuedUnixMilliseconds = 0; },
      [](auto& f) { f.expiresUnixMilliseconds = f.issuedUnixMilliseconds; },
      [](auto& f) { f.expiresUnixMilliseconds = f.issuedUnixMilliseconds + 30'001; },
  };
  for (std::size_t index = 0; index < changes.size(); ++index) {
    auto fields = offerFields();
    changes[index](fields);
    EXPECT_ERROR(VideoStreamOffer(fields), invalidOffer) << index;
  }
}

TEST(VideoStreamOffer, IsValidOnlyForItsRequestWithinItsLifetime) {
  const VideoStreamOffer offer(offerFields());
  const auto at = [](std::int64_t milliseconds) {
    return Date(std::chrono::milliseconds(milliseconds));
  };
  const Date session = at(2'000'000);
  struct Case {
    Date now;
    Date session;
    Seconds skew;
    std::optional<VideoStreamNegotiationError> outcome;
  };
  const Case cases[] = {
      {at(1'000'000), session, 0s, {}},
      {at(1'019'999), session, 0s, {}},
      {at(1'020'000), session, 0s, expiredOffer},
      {at(1'024'999), session, 5s, {}},
      {at(994'999), session, 0s, invalidOffer},
      {at(995'000), session, 0s, {}},
      {at(1'000'000), session, 5.1s, invalidOffer},
      {at(1'000'000), session, -1s, invalidOffer},
      {at(1'000'000), at(1'019'999), 0s, offerLifetimeTooLong},
  };
  for (const Case& c : cases)
    EXPECT_ERROR(offer.validate(request(), c.now, c.session, c.skew), c.outcome)
        << c.now.time_since_epoch().count();

  auto other = requestFields();
  other.targetBitRate += 1;
  EXPECT_ERROR(offer.validate(VideoStreamRequest(other), at(1'000'000), session, 0s),
               requestMismatch);
}

}  // namespace
}  // namespace zavo
