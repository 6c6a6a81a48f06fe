#include "platform/linux/update_feed.h"

#include <algorithm>
#include <charconv>

#include "base/error.h"
#include "core/wire/json.h"
#include "crypto/digest.h"
#include "crypto/ed25519.h"
#include "platform/software_update.h"

namespace zavo {
namespace {

constexpr std::string_view signingContext = "ZavoMacHelper update v1\n";
constexpr std::size_t ed25519KeyBytes = 32;

[[noreturn]] void invalidFeed(std::string reason) {
  throwError(UpdateError{std::string(UpdateError::updateErrorDomain), UpdateError::invalidFeed,
                         std::move(reason)});
}

// The feed as it is written, before its values are checked.
struct FeedDocument {
  std::string archive;
  std::uint64_t length = 0;
  std::string sha256;
  std::string signature;
  std::string version;

  static constexpr auto jsonFields() {
    using Self = FeedDocument;
    return std::tuple{
        json::Field{"archive", &Self::archive}, json::Field{"length", &Self::length},
        json::Field{"sha256", &Self::sha256},   json::Field{"signature", &Self::signature},
        json::Field{"version", &Self::version},
    };
  }
};

std::string hex(ByteView bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace

std::optional<UpdateVersion> UpdateVersion::parse(std::string_view text) {
  UpdateVersion version;
  version.text_ = text;
  for (std::string_view rest = text;;) {
    const std::string_view number = rest.substr(0, rest.find('.'));
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || number.size() > 9 || error != std::errc() ||
        end != number.data() + number.size())
      return std::nullopt;
    version.numbers_.push_back(value);
    if (number.size() == rest.size()) break;
    rest.remove_prefix(number.size() + 1);
  }
  if (version.numbers_.size() > 4) return std::nullopt;
  return version;
}

std::strong_ordering UpdateVersion::operator<=>(const UpdateVersion& other) const {
  for (std::size_t place = 0; place < std::max(numbers_.size(), other.numbers_.size()); ++place) {
    const auto mine = place < numbers_.size() ? numbers_[place] : 0;
    const auto theirs = place < other.numbers_.size() ? other.numbers_[place] : 0;
    if (mine != theirs) return mine <=> theirs;
  }
  return std::strong_ordering::equal;
}

UpdateFeedItem UpdateFeedItem::parse(ByteView document) {
  if (document.size() > largestFeed) invalidFeed("the feed is too long");
  FeedDocument feed;
  try {
    feed = json::decode<FeedDocument>(document);
  } catch (const std::runtime_error& error) {
    invalidFeed(std::string("the feed cannot be read: ") + error.what());
  }
  const auto version = UpdateVersion::parse(feed.version);
  if (!version) invalidFeed("the version is not a dotted number");
  if (!feed.archive.starts_with("https://") ||
      feed.archive.find_first_of(std::string_view("\0\n\r \t", 5)) != std::string::npos)
    invalidFeed("the archive is not an https address");
  const auto sha256 = HelperWireFormats::decodeBase64(feed.sha256);
  if (!sha256 || sha256->size() != sha256ByteCount) invalidFeed("the digest is not SHA-256");
  const auto signature = HelperWireFormats::decodeBase64(feed.signature);
  if (!signature) invalidFeed("the signature is not base64");
  if (feed.length == 0 || feed.length > largestArchive)
    invalidFeed("the archive's length is out of range");
  return {*version, std::move(feed.archive), *sha256, feed.length, *signature};
}

Bytes UpdateFeedItem::signedBytes(const UpdateVersion& version, ByteView sha256,
                                  std::uint64_t length) {
  // Newlines cannot occur in any of the three, so the fields cannot run into each other.
  return toBytes(std::string(signingContext) + version.text() + "\n" + hex(sha256) + "\n" +
                 std::to_string(length) + "\n");
}

void UpdateFeedItem::checkSignature(std::string_view publicKeyBase64) const {
  const auto key = HelperWireFormats::decodeBase64(publicKeyBase64);
  if (!key || key->size() != ed25519KeyBytes)
    throwError(UpdateError{std::string(UpdateError::updateErrorDomain), UpdateError::noValidKey,
                           "the build's update key is not an Ed25519 key"});
  if (!isValidEd25519Signature(signature, signedBytes(version, sha256, length), *key))
    throwError(UpdateError{std::string(UpdateError::updateErrorDomain), UpdateError::badSignature,
                           "the feed is not signed by the build's update key"});
}

}  // namespace zavo
