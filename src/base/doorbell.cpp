#include "base/doorbell.h"

#include <sys/eventfd.h>

namespace zavo {

FileDescriptor openDoorbell() {
  return FileDescriptor(checkSystemCall("eventfd", eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
}

// Full only after 2^64 - 2 rings that nobody silenced; a ring that is pending is as good.
void ringDoorbell(int doorbell) { eventfd_write(doorbell, 1); }

void silenceDoorbell(int doorbell) {
  eventfd_t rings = 0;
  eventfd_read(doorbell, &rings);
}

}  // namespace zavo
