// How many envelopes of one connection may wait for their answers before the connection stops
// reading it. A peer that sends faster than it is served then waits in TCP, and loses nothing; the
// owner tells the connection of every envelope that it has answered.
#pragma once

#include <cstddef>

namespace zavo {

// Enough for the checks of several pipelined requests to overlap.
inline constexpr std::size_t maximumUnansweredEnvelopes = 8;

}  // namespace zavo
