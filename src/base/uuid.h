// A 128-bit identifier and its 8-4-4-4-12 text. Fresh ones come from crypto/random.h.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zavo {

enum class LetterCase { lower, upper };

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Takes either letter case.
  static std::optional<Uuid> parse(std::string_view text);
  // The first 16 of at least as many bytes, unchanged.
  static Uuid fromLeadingBytes(ByteView source);

  std::string text(LetterCase letters = LetterCase::lower) const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace zavo
