// An eventfd by which one thread wakes another that waits for it to be readable. However often it
// is rung, it stays readable until it is silenced. Close-on-exec and non-blocking. Any thread.
#pragma once

#include "base/file_descriptor.h"

namespace zavo {

FileDescriptor openDoorbell();
void ringDoorbell(int doorbell);
void silenceDoorbell(int doorbell);

}  // namespace zavo
