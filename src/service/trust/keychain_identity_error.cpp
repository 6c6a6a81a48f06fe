#include "service/trust/keychain_identity_error.h"

#include "base/overloaded.h"

namespace zavo {

std::string describe(const HelperKeychainIdentityError& error) {
  return std::visit(Overloaded{
                        [&](KeychainStatus status) {
                          return error.words.empty() ? std::string(keychainFailureWords(status))
                                                     : error.words;
                        },
                        [](HelperKeychainIdentityError::Plain plain) { return describe(plain); },
                    },
                    error.value);
}

void throwError(HelperKeychainIdentityError::Case value) {
  throw Error(HelperKeychainIdentityError{value});
}

}  // namespace zavo
