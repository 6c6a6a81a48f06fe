// Why a stream server refuses or ends a stream, and the one word that the log gives each end.
#pragma once

#include <exception>
#include <string_view>

#include "base/error.h"

namespace zavo {

enum class VideoStreamServerError {
  invalidAddress,
  socketFailure,
  closed,
  unauthorized,
  geometryMismatch,
  geometryChanged,
};

// "cancelled" for `Cancelled`, the word of a `VideoStreamServerError`, "capture" for a failed
// capture, and "other" for anything else.
std::string_view streamEndReason(std::exception_ptr error);

}  // namespace zavo
