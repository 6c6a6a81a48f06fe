// Bounded floods of mutated frames at the plain listener, before a session and inside one, and at
// a stream port; and a control client that stops reading its replies. None of it may bring the
// helper down or hold up another device.
#include <random>
#include <thread>

#include "core/control/envelope_codec.h"
#include "core/requests/canvas.h"
#include "core/requests/display.h"
#include "core/wire/wire_formats.h"
#include "crypto/random.h"
#include "faults/fault_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

// Breaks bytes the ways that a faulty or hostile peer would: flipped bits, bytes replaced, cut,
// repeated or made up. The seed is printed, so that a failure can be repeated.
class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : random_(seed) {}

  Bytes operator()(Bytes bytes) {
    for (int count = pick(1, 4); count > 0; --count) {
      const std::size_t at = bytes.empty() ? 0 : pick(0, static_cast<int>(bytes.size()) - 1);
      switch (pick(0, 5)) {
        case 0:
          if (!bytes.empty()) bytes[at] ^= static_cast<std::uint8_t>(1 << pick(0, 7));
          break;
        case 1:
          if (!bytes.empty()) bytes[at] = static_cast<std::uint8_t>(pick(0, 255));
          break;
        case 2: bytes.resize(at); break;
        case 3:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at / 2),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 4: {
          const Bytes noise = randomBytes(static_cast<std::size_t>(pick(1, 64)));
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), noise.begin(), noise.end());
          break;
        }
        default: {
          // Characters that JSON readers trip over.
          static constexpr std::string_view tricky = "\"\\{}[]:,0-e.\x00\xff\xc3";
          if (!bytes.empty())
            bytes[at] = static_cast<std::uint8_t>(tricky[pick(0, tricky.size() - 1)]);
        }
      }
    }
    return bytes;
  }

  int pick(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

 private:
  std::mt19937 random_;
};

std::uint32_t announcedSeed() {
  const auto seed = static_cast<std::uint32_t>(std::random_device()());
  std::cout << "mutation seed " << seed << "\n";
  return seed;
}

Bytes signedEnvelopeFrame(ByteView message) {
  return sample::frameOf(R"({"kind":"signedMessage","payload":")" +
                         HelperWireFormats::base64(message) + R"("})");
}

// Frames any document, the empty one too.
Bytes framed(const Bytes& document) {
  return document.empty() ? Bytes(HelperControlEnvelopeCodec::headerByteCount, 0)
                          : sample::frameOf(asText(document));
}

// Sends until the helper ends the connection or the frames run out.
void sendAll(RawPeer& phone, const std::vector<Bytes>& frames) {
  for (const Bytes& frame : frames)
    if (!phone.send(frame)) return;
}

// Every flood must leave the paired device served.
class Flood : public PairedHelperFaults {
 protected:
  Mutator mutate{announcedSeed()};
};

TEST_F(Flood, OfMutatedFramesBeforeAnySession) {
  const std::vector<Bytes> documents = {
      json::encode(HelperTransportEnvelope{SessionHello{{randomUuid(), device.identity}}}),
      json::encode(HelperTransportEnvelope{PairingHello{randomUuid(), sample::device(3)}}),
      json::encode(sample::envelope(1)), json::encode(sample::envelope(2)),
      json::encode(sample::largeEnvelope(70'000))};
  for (int round = 0; round < 150; ++round) {
    RawPeer stranger = connectedPhone();
    std::vector<Bytes> frames;
    for (int count = mutate.pick(1, 4); count > 0; --count) {
      const Bytes& document = documents[static_cast<std::size_t>(
          mutate.pick(0, static_cast<int>(documents.size()) - 1))];
      // Mostly a well-framed bad document, sometimes a broken frame.
      frames.push_back(mutate.pick(0, 3) == 0 ? mutate(framed(document))
                                              : framed(mutate(document)));
    }
    sendAll(stranger, frames);
    if (mutate.pick(0, 1))
      stranger.endOutput();
    else
      stranger.abort();
  }
  EXPECT_TRUE(serves(*phone, device));
}

TEST_F(Flood, OfMutatedSignedRequestsInsideASession) {
  // The same device, in sessions of its own.
  Device again = device;
  for (int round = 0; round < 150; ++round) {
    RawPeer stranger = connectedPhone();
    ASSERT_TRUE(resume(stranger, again));
    // Requests that touch no window and leave nothing behind.
    const std::vector<SignedHelperMessage> requests = {
        again.sign(HelperMessageType::healthRequest),
        again.sign(HelperMessageType::displayRequest,
                   HelperDisplayRequest{.operation = HelperDisplayRequest::Operation::list}),
        again.sign(HelperMessageType::canvasRequest,
                   HelperCanvasRequest{.operation = HelperCanvasRequest::Operation::status}),
        again.sign(HelperMessageType::fileRequest,
                   FileTransferRequest{.operation = FileTransferOperation::cancel,
                                       .transferID = randomUuid()})};
    const auto& request =
        requests[static_cast<std::size_t>(mutate.pick(0, static_cast<int>(requests.size()) - 1))];
    (void)stranger.send(signedEnvelopeFrame(mutate(json::encode(request))));
    // A change that the signature does not cover, such as the case of a UUID, is served.
    const auto reply = stranger.receive();
    if (reply && std::holds_alternative<SignedHelperMessage>(reply->value)) continue;
    EXPECT_NE(stranger.awaitEnd(), RawPeer::Ending::none);
  }
  EXPECT_TRUE(serves(*phone, device));
}

TEST_F(Flood, OfGarbageAtAStreamPort) {
  for (int round = 0; round < 20; ++round) {
    const auto offer = requestStream(*phone, device);
    ASSERT_TRUE(offer) << "round " << round;
    RawPeer stranger;
    ASSERT_TRUE(stranger.connect(offer->value.port()));
    const bool tls = round % 3 != 0;
    if (tls) {
      ASSERT_TRUE(stranger.startTLS());
    }
    // Records of every kind with made-up lengths, then anything at all.
    Bytes garbage = {0, 0, 0, static_cast<std::uint8_t>(mutate.pick(1, 255)),
                     static_cast<std::uint8_t>(mutate.pick(0, 4))};
    append(garbage, randomBytes(static_cast<std::size_t>(mutate.pick(0, 300))));
    (void)stranger.send(mutate(garbage));
    EXPECT_NE(stranger.awaitEnd(), RawPeer::Ending::none);
  }
  const auto offer = requestStream(*phone, device);
  ASSERT_TRUE(offer);
  auto client = streamClient(*offer, device);
  EXPECT_TRUE(watch(client, 2));
}

TEST_F(Flood, OfRepliesToAClientThatStopsReadingEndsOnlyThatConnection) {
  Device sameDevice = device;
  RawPeer stalled;
  stalled.shrinkReceiveBuffer();
  ASSERT_TRUE(stalled.connect(plainPort));
  ASSERT_TRUE(resume(stalled, sameDevice));
  // Far more replies than the kernel's buffers and the helper's queue for one connection hold.
  constexpr int most = 40'000;
  int sent = 0;
  for (; sent < most; ++sent) {
    if (sent % 1'000 == 0) {
      EXPECT_TRUE(serves(*phone, device));
    }
    if (!stalled.send(sample::frameOf({sameDevice.sign(HelperMessageType::healthRequest)}))) break;
  }
  // The helper ended the connection rather than queue without bound.
  EXPECT_LT(sent, most);
  // What reached the kernel before the helper gave up on it, and then the end.
  int replies = 0;
  while (stalled.receive()) ++replies;
  EXPECT_LT(replies, sent);
  EXPECT_TRUE(serves(*phone, device));
}

}  // namespace
}  // namespace zavo
