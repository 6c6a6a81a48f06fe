#include "platform/linux/update_feed.h"

#include <gtest/gtest.h>

#include <map>

#include "core/wire/wire_formats.h"
#include "crypto/digest.h"
#include "crypto/ed25519.h"
#include "platform/software_update.h"
#include "support/errors.h"

namespace zavo {
namespace {

UpdateVersion version(std::string_view text) { return UpdateVersion::parse(text).value(); }

TEST(UpdateVersion, ComparesNumberByNumber) {
  EXPECT_LT(version("0.9"), version("0.10"));
  EXPECT_LT(version("1.2.3"), version("1.2.3.1"));
  EXPECT_EQ(version("1.2"), version("1.2.0.0"));
  EXPECT_GT(version("2"), version("1.999999999"));
  for (std::string_view bad :
       {"", "1.", ".1", "1..2", "v1", "1.2-beta", "1.2.3.4.5", "1234567890", "-1", "+1", "1 "})
    EXPECT_FALSE(UpdateVersion::parse(bad)) << bad;
}

struct UpdateFeedTest : testing::Test {
  std::string feed(std::string_view field, std::string_view value) {
    std::map<std::string_view, std::string> fields{
        {"archive", R"("https://updates.example/z.tar")"},
        {"length", "10240"},
        {"sha256", '"' + HelperWireFormats::base64(digest) + '"'},
        {"signature", '"' + HelperWireFormats::base64(Bytes(64)) + '"'},
        {"version", R"("1.2.0")"}};
    if (value.empty())
      fields.erase(field);
    else
      fields[field] = value;
    std::string text = "{";
    for (const auto& [key, written] : fields)
      text += (text.size() > 1 ? "," : "") + std::string("\"") + std::string(key) + "\":" + written;
    return text + "}";
  }

  const Bytes digest = sha256(asBytes("archive"));
};

TEST_F(UpdateFeedTest, RefusesAFeedThatCouldLeadAnywhereButToASignedHttpsArchive) {
  EXPECT_EQ(UpdateFeedItem::parse(asBytes(feed("length", "10240"))).version.text(), "1.2.0");
  for (const auto& [field, value] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"archive", R"("http://updates.example/z.tar")"},
           {"archive", R"("file:///etc/passwd")"},
           {"archive", R"("https://a b")"},
           {"version", R"("1.2-beta")"},
           {"sha256", R"("AAAA")"},
           {"signature", R"("not base64!")"},
           {"length", "0"},
           {"length", "-1"},
           {"length", "600000000"},
           {"version", ""}}) {
    const std::string text = feed(field, value);
    EXPECT_EQ(unlessItFails([&] { return UpdateFeedItem::parse(asBytes(text)); }).has_value(),
              false)
        << text;
  }
}

TEST_F(UpdateFeedTest, AcceptsOnlyTheSignatureOfTheBuildsKeyOverVersionDigestAndLength) {
  const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
  const std::string publicKey = HelperWireFormats::base64(key.publicKey());
  UpdateFeedItem item{version("1.2.0"), "https://updates.example/z.tar", digest, 10240, {}};
  item.signature = key.sign(UpdateFeedItem::signedBytes(item.version, item.sha256, item.length));
  EXPECT_NO_THROW(item.checkSignature(publicKey));

  const auto codeOf = [](const UpdateFeedItem& changed, const std::string& checkingKey) {
    try {
      changed.checkSignature(checkingKey);
      return 0;
    } catch (const Error<UpdateError>& error) {
      return error.code().code;
    }
  };
  UpdateFeedItem other = item;
  other.version = version("1.3.0");
  EXPECT_EQ(codeOf(other, publicKey), UpdateError::badSignature);
  other = item;
  other.length += 1;
  EXPECT_EQ(codeOf(other, publicKey), UpdateError::badSignature);
  other = item;
  other.sha256[0] ^= 1;
  EXPECT_EQ(codeOf(other, publicKey), UpdateError::badSignature);
  EXPECT_EQ(codeOf(item, HelperWireFormats::base64(Ed25519PrivateKey::generate().publicKey())),
            UpdateError::badSignature);
  for (const std::string& broken : {std::string(), std::string("AAAA"), publicKey + "AAAA"})
    EXPECT_EQ(codeOf(item, broken), UpdateError::noValidKey) << broken;
}

TEST(Sha256, GivesTheSameDigestInPiecesAsWhole) {
  const std::string text(100'000, 'x');
  Sha256 pieces;
  for (std::size_t start = 0; start < text.size(); start += 7'777)
    pieces.add(asBytes(std::string_view(text).substr(start, 7'777)));
  EXPECT_EQ(pieces.finish(), sha256(asBytes(text)));
}

}  // namespace
}  // namespace zavo
