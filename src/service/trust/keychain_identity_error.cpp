#include "service/trust/keychain_identity_error.h"

#include <fmt/core.h>

#include "base/overloaded.h"

namespace zavo {

std::string describe(const HelperKeychainIdentityError& error) {
  return std::visit(Overloaded{
                        [](KeychainStatus status) {
                          return fmt::format("keychainStatus({})",
                                             static_cast<std::int32_t>(status));
                        },
                        [](HelperKeychainIdentityError::Plain plain) { return describe(plain); },
                    },
                    error.value);
}

void throwError(HelperKeychainIdentityError::Case value) {
  throw Error(HelperKeychainIdentityError{value});
}

}  // namespace zavo
