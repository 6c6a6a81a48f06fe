#include "core/wire/json.h"

#include <bit>
#include <cmath>
#include <random>

#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using namespace std::string_literals;
using namespace HelperWireFormats;

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Record {
  std::uint16_t zebra = 0;
  std::optional<std::string> note;
  std::vector<std::int64_t> aList;
  bool aLIST = false;

  bool operator==(const Record&) const = default;

  static constexpr auto jsonFields() {
    using Self = Record;
    return std::tuple{
        json::Field{"zebra", &Self::zebra},
        json::Field{"note", &Self::note},
        json::Field{"aList", &Self::aList},
        json::Field{"aLIST", &Self::aLIST},
    };
  }
};

TEST(JSON, WritesCompactlyWithKeysSortedByBytesAndAbsentFieldsLeftOut) {
  EXPECT_EQ(jsonText(Record{7, "[", {-1, 2}, true}),
            R"({"aLIST":true,"aList":[-1,2],"note":"[","zebra":7})");
  EXPECT_EQ(jsonText(Record{}), R"({"aLIST":false,"aList":[],"zebra":0})");
}

TEST(JSON, EscapesExactlyQuotesSlashesAndControlCharacters) {
  const std::string text = "\"\\/\b\f\n\r\t\0\x1f\x7f é中😀\u2028"s;
  EXPECT_EQ(jsonText(text), R"("\"\\\/\b\f\n\r\t\u0000\u001f)"
                            "\x7f é中😀\u2028\"");
  EXPECT_EQ(fromJSONText<std::string>(jsonText(text)), text);
  EXPECT_EQ(fromJSONText<std::string>(R"("/\/\u4e2d\ud83d\ude00")"), "//中😀");
}

TEST(JSON, ReadsEveryEscapeNextToASolidusAsWritten) {
  for (const auto& [document, text] : {std::pair{R"("\\/")", R"(\/)"},
                                       {R"("\\\/\/")", R"(\//)"},
                                       {R"("\u005c/\u005c\/")", R"(\/\/)"},
                                       {R"("\"\/\n\/\t")", "\"/\n/\t"}})
    EXPECT_EQ(fromJSONText<std::string>(document), text) << document;
  EXPECT_EQ(json::Value::parse(asBytes(R"({"\/k":"\/"})"s))["/k"].text(), "/");
  for (const std::string& invalid :
       {R"(\/)"s, R"(["a"]\/)"s, R"("\ud83d\/")"s, R"("\/)"s, R"("a\)"s, "\"\\/\xe4\xb8\""s})
    EXPECT_THROW(json::Value::parse(asBytes(invalid)), json::DecodingError) << invalid;

  // As long as the base64 of a file chunk, one character in 64 of which is an escaped solidus.
  std::mt19937 random(7);
  std::string digits(300'000, 'A');
  for (char& digit : digits) digit = base64Alphabet[random() % 64];
  EXPECT_EQ(fromJSONText<std::string>(jsonText(digits)), digits);
}

TEST(JSON, RefusesToWriteWhatNoReaderWouldTake) {
  EXPECT_THROW(json::encode("\xff"s), json::EncodingError);
  EXPECT_THROW(json::encode(double{NAN}), json::EncodingError);
  EXPECT_THROW(json::encode(double{INFINITY}), json::EncodingError);
}

TEST(JSON, ReadsWhiteSpaceUnknownKeysAndNullForAbsent) {
  EXPECT_EQ(fromJSONText<Record>(R"( { "zebra": 65535, "new": {"a": [1e999, null]}, "note": null,
                                      "aList": [ 3 ], "aLIST": true } )"),
            (Record{65'535, std::nullopt, {3}, true}));
}

TEST(JSON, RefusesARecordOfTheWrongShape) {
  const std::string good = R"({"aLIST":true,"aList":[1],"zebra":7})";
  for (auto [part, fault] : {std::pair{"7", "65536"},
                             {"7", "-1"},
                             {"7", "7.5"},
                             {"7", "7e0"},
                             {"7", "\"7\""},
                             {"7", "null"},
                             {"zebra", "Zebra"},
                             {"true", "1"},
                             {"[1]", "1"},
                             {"[1]", "[null]"},
                             {"7", "7,\"note\":1"},
                             {good.c_str(), "[]"}})
    EXPECT_THROW(fromJSONText<Record>(replaced(good, part, fault)), json::DecodingError) << fault;
}

TEST(JSON, RefusesWhatIsNotOneValidDocument) {
  for (const std::string& text : {""s,
                                  " "s,
                                  "{"s,
                                  "{} {}"s,
                                  "{}x"s,
                                  "{}\0"s,
                                  "[1,]"s,
                                  "/**/1"s,
                                  "01"s,
                                  "NaN"s,
                                  "\xef\xbb\xbf{}"s,
                                  "\"\n\""s,
                                  "\"\xff\""s,
                                  "\"\xc0\xaf\""s,
                                  "\"\xed\xa0\x80\""s,
                                  "\"\\n\xe4\xb8\""s,
                                  "{\"\xff\":1}"s,
                                  R"("\ud83d")"s,
                                  R"("\ude00")"s,
                                  R"("\ud83d\u0041")"s,
                                  R"("padding padding \ud83d padding padding")"s,
                                  std::string(500'000, '[')})
    EXPECT_THROW(json::Value::parse(asBytes(text)), json::DecodingError) << text.substr(0, 40);
}

TEST(JSON, NestsSixtyFourLevelsAndNoMore) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_NO_THROW(json::Value::parse(asBytes(nested(64))));
  EXPECT_THROW(json::Value::parse(asBytes(nested(65))), json::DecodingError);
}

TEST(JSON, KeepsEverySixtyFourBitIntegerAndDateExact) {
  EXPECT_EQ(fromJSONText<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(jsonText(fromJSONText<std::uint64_t>("9007199254740993")), "9007199254740993");
  for (const char* text : {"-9223372036854775808", "-1", "9223372036854775807"})
    EXPECT_EQ(jsonText(fromJSONText<Date>(text)), text);
  EXPECT_THROW(fromJSONText<Date>("9223372036854775808"), json::DecodingError);
}

TEST(JSON, WritesDoublesShortestAndReadsThemBackEqual) {
  EXPECT_EQ(jsonText(std::vector{60.0, 59.94, 1.8e12, 1'800'000'000'000.5}),
            "[60,59.94,1800000000000,1800000000000.5]");
  EXPECT_EQ(fromJSONText<std::vector<double>>("[60,60.0,6e1]"), std::vector(3, 60.0));

  std::mt19937_64 random(1);
  for (int round = 0; round < 5'000; ++round) {
    const auto value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(json::decode<double>(json::encode(value)), value) << jsonText(value);
  }
  const double longest = std::numeric_limits<double>::lowest();
  EXPECT_EQ(json::decode<double>(json::encode(longest)), longest);
}

TEST(Base64, RoundTripsEveryLengthInBothAlphabets) {
  EXPECT_EQ(base64(Bytes{0xfb, 0xff}), "+/8=");
  EXPECT_EQ(base64URLEncode(Bytes{0xfb, 0xff}), "-_8");
  for (std::size_t length = 0; length < 40; ++length) {
    const Bytes data = sample::counting(length, 240);
    EXPECT_EQ(json::decode<Bytes>(json::encode(data)), data);
    EXPECT_EQ(base64URLDecode(base64URLEncode(data)), data);
  }
}

TEST(Base64, SkipsNothingAndNeedsItsPadding) {
  EXPECT_EQ(dataFromBase64("QR=="), Bytes{0x41}) << "stray trailing bits decode";
  for (const std::string& text :
       {"QQ"s, "QQ="s, "Q==="s, "===="s, "QQ=A"s, "QQ==QQ=="s, "QUJD===="s, "QUJD\nQUJ"s, " QQ="s,
        "-_8="s, "QU\0D"s, "QU\xc3\xa9"s})
    EXPECT_ERROR(dataFromBase64(text), HelperProtocolError::malformedWireData) << text;
}

TEST(Uuid, IsReadInEitherCaseAndInNoOtherForm) {
  const std::string text = "00112233-4455-6677-8899-aabbccddeeff";
  EXPECT_EQ(uuidString(uuidFromWire("00112233-4455-6677-8899-AABBCCddeeff")), text);
  for (const std::string& bad :
       {""s, "00112233445566778899aabbccddeeff"s, text + "0", "{" + text + "}",
        replaced(text, "ff", "fg"), replaced(text, "00", "+0"), replaced(text, "00", "-0"),
        replaced(text, "3-4", "34-"), replaced(text, "ff", "f\0"s)})
    EXPECT_ERROR(uuidFromWire(bad), HelperProtocolError::malformedWireData) << bad;
}

}  // namespace
}  // namespace zavo
