#include <gtest/gtest.h>

#include "core/stream/access_unit.h"
#include "core/stream/fragment_receiver.h"
#include "core/stream/video_stream_record.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

Bytes nal(int type, std::size_t size = 3) {
  Bytes unit(size, 0x55);
  unit[0] = static_cast<std::uint8_t>(type << 1);
  if (size > 1) unit[1] = 1;
  return unit;
}

Bytes prefixed(std::initializer_list<Bytes> units) {
  Bytes bytes;
  for (const Bytes& unit : units) {
    appendBigEndian(bytes, static_cast<std::uint32_t>(unit.size()));
    append(bytes, unit);
  }
  return bytes;
}

TEST(VideoFragment, HasTheKnownHeader) {
  const auto pieces = fragmentsOf(Bytes(70'000, 9), 1, 2, 3, true);
  ASSERT_EQ(pieces.size(), 2u);
  const Bytes packet = pieces[1].encoded();
  EXPECT_EQ(hex(ByteView(packet).first(VideoFragment::headerByteCount)),
            "5a5646520101000000000000000000010000000000000002000000000000000300011170000100000000"
            "1170");
  EXPECT_EQ(packet.size(), 44u + 4464u);
  EXPECT_EQ(VideoFragment::decode(packet), pieces[1]);
}

TEST(AccessUnit, HasTheKnownHeaderAndReadsBack) {
  const ContinuousHEVCAccessUnit unit{.sequence = 4,
                                      .width = 1920,
                                      .height = 1080,
                                      .framesPerSecond = 60,
                                      .timestampMicroseconds = 9,
                                      .keyframe = true,
                                      .parameterSets = {nal(32), nal(33), nal(34)},
                                      .bytes = prefixed({nal(20, 40)})};
  const Bytes packet = ContinuousAccessUnitCodec::encode(unit);
  EXPECT_EQ(hex(ByteView(packet).first(12)), "5a564150010107800438003c");
  EXPECT_EQ(ContinuousAccessUnitCodec::decode(packet, 4, 9), unit);

  using Failure = ContinuousAccessUnitCodec::Failure;
  Bytes truncated(packet.begin(), packet.end() - 1);
  EXPECT_ERROR(ContinuousAccessUnitCodec::decode(truncated, 4, 9), Failure::invalidAccessUnit);
  Bytes badMagic = packet;
  badMagic[0] = 'X';
  EXPECT_ERROR(ContinuousAccessUnitCodec::decode(badMagic, 4, 9), Failure::invalidPacket);
}

TEST(NALInspector, TellsIDRPicturesFromOthersAndRefusesTheRest) {
  using ContinuousHEVCNALInspector::containsIDR;
  EXPECT_TRUE(containsIDR(prefixed({nal(35), nal(19)})));
  EXPECT_FALSE(containsIDR(prefixed({nal(1), nal(39)})));
  const Bytes noTemporalID{0, 0, 0, 2, 40, 0};
  for (const Bytes& unit :
       {Bytes{}, prefixed({nal(35)}), prefixed({nal(19), nal(1)}), prefixed({nal(21)}),
        prefixed({nal(20, 1)}), noTemporalID, Bytes{0, 0, 0, 9, 40, 1}})
    EXPECT_ERROR(containsIDR(unit), ContinuousHEVCNALInspector::Failure::invalidAccessUnit)
        << hex(unit);
}

TEST(StreamRecords, AreCutOutOfAnyChunksAndRefusedForGood) {
  const Bytes challenge = VideoStreamRecord(VideoStreamRecord::Kind::challenge, {1, 2}).encoded();
  const Bytes fragment =
      VideoStreamRecord(VideoStreamRecord::Kind::fragment, Bytes(65'580, 3)).encoded();
  EXPECT_EQ(hex(challenge), "00000003010102");
  const Bytes stream = challenge + fragment;

  VideoStreamRecordDecoder decoder;
  std::vector<VideoStreamRecord> records;
  for (std::size_t at = 0; at < stream.size(); at += 1000) {
    for (auto& record : decoder.append(
             ByteView(stream).subspan(at, std::min<std::size_t>(1000, stream.size() - at))))
      records.push_back(std::move(record));
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].payload().size(), 65'580u);
  EXPECT_EQ(decoder.bufferedByteCount(), 0u);
  EXPECT_EQ(decoder.append(ByteView(challenge).first(6)).size(), 0u);
  EXPECT_EQ(decoder.bufferedByteCount(), 6u);

  using enum VideoStreamRecordError;
  const auto refusal = [](const Bytes& bytes) {
    VideoStreamRecordDecoder fresh;
    return outcomeOf([&] { fresh.append(bytes); });
  };
  EXPECT_EQ(refusal({0, 0, 0x40, 2, 1}), outcomeFor(invalidLength));
  EXPECT_EQ(refusal({0, 0, 0, 2, 4, 0}), outcomeFor(unknownKind));
  EXPECT_EQ(refusal({0, 0, 0, 1, 1}), outcomeFor(invalidLength));
  EXPECT_EQ(refusal(Bytes(262'145, 0)), outcomeFor(chunkTooLarge));
  Bytes many;
  for (int count = 0; count < 257; ++count) append(many, challenge);
  VideoStreamRecordDecoder decoder2;
  EXPECT_ERROR(decoder2.append(many), tooManyRecords);
  EXPECT_ERROR(decoder2.append(challenge), decoderFailed);
  EXPECT_ERROR(VideoStreamRecord(VideoStreamRecord::Kind::proof, Bytes(16'385, 1)),
               invalidPayloadLength);
}

TEST(FragmentReceiver, ReassemblesUnitsInTheStreamsOrder) {
  using enum VideoFragmentReceiveError;
  const auto packets = [](std::uint64_t sequence, bool keyframe, std::size_t size = 70'000,
                          std::uint64_t generation = 5) {
    std::vector<Bytes> encoded;
    for (const auto& piece : fragmentsOf(Bytes(size, 1), generation, sequence, sequence, keyframe))
      encoded.push_back(piece.encoded());
    return encoded;
  };
  VideoFragmentReceiver receiver(5);
  EXPECT_ERROR(receiver.accept(packets(1, false)[0]), keyframeRequired);
  EXPECT_ERROR(receiver.accept(packets(1, true, 10, 6)[0]), wrongGeneration);

  const auto key = packets(3, true);
  EXPECT_TRUE(std::holds_alternative<VideoFragmentBuffering>(receiver.accept(key[0])));
  const auto done = receiver.accept(key[1]);
  ASSERT_TRUE(std::holds_alternative<VideoFragmentAccessUnit>(done));
  EXPECT_EQ(std::get<VideoFragmentAccessUnit>(done).bytes.size(), 70'000u);

  EXPECT_ERROR(receiver.accept(packets(5, false)[0]), skippedSequence);
  EXPECT_ERROR(receiver.accept(packets(3, false)[0]), staleSequence);
  EXPECT_ERROR(receiver.accept(packets(4, false)[1]), interruptedFrame);
  receiver.accept(packets(4, false)[0]);
  EXPECT_ERROR(receiver.accept(packets(6, true)[0]), interruptedFrame);
  EXPECT_TRUE(
      std::holds_alternative<VideoFragmentAccessUnit>(receiver.accept(packets(9, true, 5)[0])));
  EXPECT_ERROR(receiver.accept(Bytes(43, 0)), malformedPacket);
}

}  // namespace
}  // namespace zavo
