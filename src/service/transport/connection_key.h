// Tells control connections apart, across both transports and for the life of the process.
// A counter rather than an address, which the next connection could be given again.
#pragma once

#include <atomic>
#include <cstdint>

namespace zavo {

enum class ConnectionKey : std::uint64_t {};

// Any thread.
inline ConnectionKey nextConnectionKey() {
  static std::atomic<std::uint64_t> count = 0;
  return ConnectionKey{++count};
}

}  // namespace zavo
