// A request that ends its session: what the device is told, and what the log says about why.
#pragma once

#include <stdexcept>
#include <string>

#include "base/error.h"
#include "core/wire/vocabulary.h"

namespace zavo {

struct HelperSessionRejection : std::runtime_error {
  HelperSessionRejection(HelperServiceFailure failure, const std::string& reason)
      : std::runtime_error(reason), failure(failure) {}

  HelperServiceFailure failure;
};

// Calls `operation`. A `HelperServiceFailure` that it throws passes on as it is; any other error
// becomes `otherwise`, with the error's own text as the reason.
decltype(auto) rejectingFailures(HelperServiceFailure otherwise, auto&& operation) {
  try {
    return operation();
  } catch (const HelperSessionRejection&) {
    throw;
  } catch (const Error<HelperServiceFailure>& failure) {
    throw HelperSessionRejection(failure.code(), failure.what());
  } catch (const std::exception& error) {
    throw HelperSessionRejection(otherwise, error.what());
  }
}

}  // namespace zavo
