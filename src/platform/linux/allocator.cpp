#include "platform/linux/allocator.h"

#include <malloc.h>

namespace zavo {

void keepFreedMemoryForReuse() {
  constexpr int largestHeapBlockBytes = 2 << 20;
  constexpr int keptFreeBytes = 4 << 20;
  mallopt(M_MMAP_THRESHOLD, largestHeapBlockBytes);
  mallopt(M_TRIM_THRESHOLD, keptFreeBytes);
}

}  // namespace zavo
