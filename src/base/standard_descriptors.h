// For a program that may be started with standard input, output or error closed: the first files
// it opens would take their numbers, and what it prints would go into them. Main thread, at start.
#pragma once

namespace zavo {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed. False when one stays
// closed.
[[nodiscard]] bool openMissingStandardDescriptors();

}  // namespace zavo
