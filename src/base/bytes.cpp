#include "base/bytes.h"

#include <algorithm>

namespace zavo {

Bytes toBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

void append(Bytes& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

ByteView takeUpTo(ByteView& from, std::size_t count) {
  const ByteView taken = from.first(std::min(count, from.size()));
  from = from.subspan(taken.size());
  return taken;
}

}  // namespace zavo
