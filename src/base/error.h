// How failures travel: each family of failures is an enumeration, thrown inside `Error<Family>`.
//
// A family whose cases carry values is a struct around a variant, and brings its own `describe`
// and `throwError`.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/enum_names.h"

namespace zavo {

template <Enumeration Family>
std::string describe(Family code) {
  return std::string(rawValue(code));
}

template <class Family>
class Error : public std::runtime_error {
 public:
  explicit Error(Family code) : std::runtime_error(describe(code)), code_(std::move(code)) {}

  const Family& code() const { return code_; }

 private:
  Family code_;
};

// Unscoped enumerations are left to the overload of the family that nests them.
template <class Family>
concept PlainFamily = Enumeration<Family> && !std::is_convertible_v<Family, int>;

template <PlainFamily Family>
[[noreturn]] void throwError(Family code) {
  throw Error<Family>(code);
}

// Returns what `operation` returns. Whatever it fails with becomes `code`.
template <class Code>
decltype(auto) mapErrors(Code code, auto&& operation) {
  try {
    return operation();
  } catch (const std::runtime_error&) {
    throwError(code);
  }
}

// The same, except that errors of `code`'s own family keep their case.
template <PlainFamily Family>
decltype(auto) mapForeignErrors(Family code, auto&& operation) {
  try {
    return operation();
  } catch (const Error<Family>&) {
    throw;
  } catch (const std::runtime_error&) {
    throwError(code);
  }
}

// What `operation` returns, or nothing if it fails: for callers to whom the reason is of no use.
auto unlessItFails(auto&& operation) -> std::optional<decltype(operation())> {
  try {
    return operation();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The caller withdrew its request. Not a failure, so it passes through the functions above.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace zavo
