// The update feed: one JSON object that names the newest version, where its archive lies, and the
// archive's length and SHA-256, all signed by the maker's Ed25519 key:
//
//   {"archive": "https://…/ZavoMacHelper-1.2.0.tar", "length": 1048576,
//    "sha256": "<base64>", "signature": "<base64>", "version": "1.2.0"}
//
// The signature covers the version, the digest and the length, so a feed can neither offer an old
// archive as new nor swap the archive. Any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace zavo {

// Dotted decimal numbers, compared number by number; missing ones count as 0.
class UpdateVersion {
 public:
  // Nothing unless it is one to four numbers of at most nine digits, joined by dots.
  static std::optional<UpdateVersion> parse(std::string_view text);

  const std::string& text() const { return text_; }

  std::strong_ordering operator<=>(const UpdateVersion& other) const;
  bool operator==(const UpdateVersion& other) const { return (*this <=> other) == 0; }

 private:
  std::string text_;
  std::vector<std::uint32_t> numbers_;
};

struct UpdateFeedItem {
  static constexpr std::size_t largestFeed = 64 * 1024;
  static constexpr std::uint64_t largestArchive = 512ull * 1024 * 1024;

  UpdateVersion version;
  // An https address.
  std::string archive;
  Bytes sha256;
  std::uint64_t length = 0;
  Bytes signature;

  // Throws `invalidFeed`.
  static UpdateFeedItem parse(ByteView document);

  // What the maker signs.
  static Bytes signedBytes(const UpdateVersion& version, ByteView sha256, std::uint64_t length);

  // Throws `noValidKey` for a key that is not 32 bytes of base64, and `badSignature`.
  void checkSignature(std::string_view publicKeyBase64) const;
};

}  // namespace zavo
