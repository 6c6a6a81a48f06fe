// Expectations about what a statement throws.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeinfo>

#include "base/error.h"
#include "core/wire/protocol_error.h"

namespace zavo {

// "succeeds", or the family, case and values of the error.
std::string outcomeOf(auto&& operation) {
  try {
    operation();
    return "succeeds";
  } catch (const std::exception& error) {
    return std::string(error.what()) + " in " + typeid(error).name();
  }
}

std::string outcomeFor(const auto& code) {
  return outcomeOf([&] { throwError(code); });
}

template <class Code>
std::string outcomeFor(const std::optional<Code>& code) {
  return code ? outcomeFor(*code) : "succeeds";
}

}  // namespace zavo

// The second argument is an error case, or an optional one that is absent for success.
#define EXPECT_ERROR(statement, ...) \
  EXPECT_EQ(zavo::outcomeOf([&] { (void)(statement); }), zavo::outcomeFor(__VA_ARGS__))
