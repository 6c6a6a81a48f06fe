#include "platform/software_update.h"

#include <fmt/format.h>

#include "base/error.h"

namespace zavo {

std::string describe(const UpdateError& error) {
  return fmt::format("{} {}: {}", error.domain, error.code, error.reason);
}

void throwError(UpdateError error) { throw Error<UpdateError>(std::move(error)); }

}  // namespace zavo
