#include "service/trust/identity_store.h"

#include "support/errors.h"
#include "support/memory_keychain.h"
#include "support/samples.h"

namespace zavo {
namespace {

struct IdentityStore : testing::Test {
  MemoryKeychain keychain;
  const KeychainItem item{"service", "helper-identity"};
  const HelperKeychainIdentityStore store{keychain, item};
};

TEST_F(IdentityStore, DerivesTheKnownIdentityFromTheStoredSeed) {
  keychain.add(item, sample::counting(32));
  EXPECT_EQ(store.loadOrCreate().identity.id().text(), "56475aa7-5463-474c-0285-df5dbf2bcab7");
}

TEST_F(IdentityStore, KeepsTheKeyItMadeUntilToldOtherwise) {
  const auto made = store.loadOrCreate().identity;
  EXPECT_EQ(store.loadOrCreate().identity, made);
  store.save(sample::helperKey());
  EXPECT_EQ(store.loadOrCreate().identity, sample::helper());
  store.remove();
  store.remove();
  EXPECT_NE(store.loadOrCreate().identity, made);
}

TEST_F(IdentityStore, NeverReplacesAKeyThatItCannotUseOrRead) {
  keychain.add(item, Bytes(31));
  EXPECT_ERROR(store.loadOrCreate(), HelperKeychainIdentityError::invalidPrivateKey);
  keychain.failure = KeychainStatus::locked;
  EXPECT_ERROR(store.loadOrCreate(), HelperKeychainIdentityError::Case(KeychainStatus::locked));
  keychain.failure.reset();
  EXPECT_EQ(keychain.read(item), Bytes(31));
}

TEST_F(IdentityStore, NeverReplacesAKeyThatAnotherProcessStoredFirst) {
  keychain.afterRead = [&] { store.save(sample::helperKey()); };
  EXPECT_ERROR(store.loadOrCreate(),
               HelperKeychainIdentityError::Case(KeychainStatus::duplicateItem));
  EXPECT_EQ(store.loadOrCreate().identity, sample::helper());
}

}  // namespace
}  // namespace zavo
