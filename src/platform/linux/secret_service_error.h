// What a failed call to the Secret Service means to the keychain's callers. Any thread.
#pragma once

struct _GError;

namespace zavo {

// Throws the `KeychainError` that `error` stands for, and nothing when there is none.
void check(const _GError* error);

}  // namespace zavo
