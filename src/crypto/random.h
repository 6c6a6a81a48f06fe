// Values from the system's secure random source. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "base/uuid.h"

namespace zavo {

Bytes randomBytes(std::size_t count);

// Uniform over 0 to `bound` - 1.
std::uint64_t randomBelow(std::uint64_t bound);

// Version 4.
Uuid randomUuid();

}  // namespace zavo
