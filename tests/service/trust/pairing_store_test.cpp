#include "service/trust/pairing_store.h"

#include "support/errors.h"
#include "support/memory_keychain.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Fault = HelperKeychainIdentityError;
using Record = HelperPairedDeviceRecord;
using sample::device;

struct PairingStore : testing::Test {
  MemoryKeychain keychain;
  const HelperKeychainPairingStore store{keychain, "service", "paired-device-"};
  const std::string account = "paired-device-d1d1d1d1-d1d1-d1d1-d1d1-d1d1d1d1d1d1";
};

TEST_F(PairingStore, ListsItsOwnDevicesByID) {
  keychain.items = {{"helper-identity", Bytes(32)}};
  EXPECT_TRUE(store.loadAll().empty());
  for (std::uint8_t number : Bytes{3, 1, 2}) store.save(device(number));
  store.remove(device(2));
  store.remove(device(2));

  EXPECT_EQ(store.loadAll(), (std::vector{device(1), device(3)}));
  EXPECT_EQ(store.loadRecord(device(2).id()), std::nullopt);
  EXPECT_EQ(keychain.read({"service", account}), json::encode(Record(device())));
}

TEST_F(PairingStore, KeepsAReceiptOnlyForTheKeyItWasMadeFor) {
  store.save(device(), sample::binding());
  store.save(device());
  EXPECT_EQ(store.loadRecord(device().id()), Record(device(), sample::binding()));
  store.save(sample::impostor());
  EXPECT_EQ(store.loadRecord(device().id()), Record(sample::impostor()));
}

TEST_F(PairingStore, StoresNoInvitationThatConflicts) {
  store.save(sample::impostor());
  const auto before = keychain.items;
  EXPECT_ERROR(store.save(device(), sample::binding()), Fault::identityConflict);
  EXPECT_ERROR(store.save(device(2), sample::binding()),
               HelperPairingInvitationError::bindingMismatch);
  EXPECT_EQ(keychain.items, before);
}

TEST_F(PairingStore, FailsAsAWholeOnOneDamagedRecord) {
  const auto padded = [](std::size_t size) {
    Bytes record = json::encode(Record(device()));
    record.resize(size, ' ');
    return record;
  };
  keychain.items = {{account, padded(8'192)}};
  EXPECT_EQ(store.loadAll(), std::vector{device()});

  for (const Bytes& damaged :
       {padded(8'193), padded(20), toBytes("[]"), json::encode(Record(device(2)))}) {
    keychain.items = {{account, damaged}};
    store.save(device(3));
    EXPECT_ERROR(store.loadAll(), Fault::invalidRecord);
    EXPECT_ERROR(store.loadRecord(device().id()), Fault::invalidRecord);
  }
  store.remove(device());
  EXPECT_EQ(store.loadAll(), std::vector{device(3)});
}

TEST_F(PairingStore, PassesOnAKeychainFailureAndRemovesNoAmbiguousItem) {
  keychain.items = {{account, {1}}, {account, {2}}};
  EXPECT_ERROR(store.remove(device()), Fault::invalidRecord);
  EXPECT_EQ(keychain.items.size(), 2u);

  keychain.failure = KeychainStatus::noService;
  EXPECT_ERROR(store.loadAll(), Fault::Case(KeychainStatus::noService));
  EXPECT_ERROR(store.remove(device()), Fault::Case(KeychainStatus::noService));
}

}  // namespace
}  // namespace zavo
