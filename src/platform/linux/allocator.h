// Tuning of the C library's allocator, for the top of `main` in a program that moves files or
// video.
#pragma once

namespace zavo {

// A file chunk passes through several buffers of a few hundred kilobytes. By default their pages
// go back to the kernel after every chunk, and faulting them in again costs more than all the work
// done on them. This keeps a few megabytes of freed memory instead.
void keepFreedMemoryForReuse();

}  // namespace zavo
