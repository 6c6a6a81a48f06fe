// The numbers by which our own virtual display is told from every other: the canvas gets them when
// it is made, and the probe and the display layer look for them.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace zavo::OwnDisplayIdentity {

// "ZVM" in 24 bits.
inline constexpr std::uint32_t vendor = 0x5A564D;
inline constexpr std::uint32_t product = 0xCA57;
// The user id is added, so that each user recognises only the canvas made for them.
inline constexpr std::uint32_t serialBase = 0x5A000000;

constexpr std::uint32_t serial(uid_t user) {
  return static_cast<std::uint32_t>(serialBase + static_cast<std::uint32_t>(user));
}

// The name that the canvas shows.
inline constexpr const char* displayName = "Vantile Canvas";

}  // namespace zavo::OwnDisplayIdentity
