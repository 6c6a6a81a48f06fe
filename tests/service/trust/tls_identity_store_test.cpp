#include "service/trust/tls_identity_store.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>

#include "crypto/digest.h"
#include "support/errors.h"
#include "support/memory_keychain.h"
#include "support/samples.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;
using enum HelperControlTLSIdentityError;
using Store = HelperControlTLSIdentityStore;
using Storage = HelperKeychainControlTLSIdentityStorage;
using testing::HasSubstr;

fs::path makeTemporaryFolder() {
  std::string path = fs::temp_directory_path() / "zavo-XXXXXX";
  return mkdtemp(path.data());
}

// An identity that was made at `sample::now` and a half second.
struct TLSIdentityStore : testing::Test {
  ~TLSIdentityStore() override { fs::remove_all(home); }

  std::string stored() { return std::string(asText(keychain.read(item).value())); }
  HelperControlTLSIdentity renew() {
    return store.renewExpiredCertificate(identity.certificateSHA256, identity.notValidAfter);
  }

  const fs::path home = makeTemporaryFolder();
  const fs::path lock = Storage::renewalLockIn(home / ".local/share");
  const KeychainItem item{Store::service, Store::account};
  MemoryKeychain keychain;
  Storage storage{keychain, item, lock};
  const Store store{storage};
  const HelperControlTLSIdentity identity = store.loadOrCreate(sample::now + 500ms);
};

TEST_F(TLSIdentityStore, StoresThisRecordAndThisCertificate) {
  EXPECT_EQ(stored(), R"({"certificateDER":)" + jsonText(identity.certificateDER) +
                          R"(,"notValidAfter":1831535940000,"notValidBefore":1799999880000,)" +
                          R"("privateKeyDER":)" + jsonText(identity.privateKeyDER) + "}");
  EXPECT_EQ(identity.certificateSHA256, sha256(identity.certificateDER));

  const std::string der = hex(identity.certificateDER);
  EXPECT_THAT(der, HasSubstr("a003020102")) << "version 3";
  EXPECT_THAT(der, HasSubstr("06082a8648ce3d040302")) << "ECDSA with SHA-256";
  EXPECT_THAT(der, HasSubstr("06035504030c18" + hex(asBytes("Tessavar LAN control TLS"))));
  EXPECT_THAT(der, HasSubstr("170d" + hex(asBytes("270115075800Z"))));
  EXPECT_THAT(der, HasSubstr("30090603551d1304023000300b0603551d0f040403020780"))
      << "no authority, signs only, neither critical";
}

TEST_F(TLSIdentityStore, LoadsTheSameIdentityForAsLongAsItIsInDate) {
  EXPECT_EQ(store.loadOrCreate(identity.notValidBefore), identity);
  EXPECT_EQ(store.loadExisting(identity.notValidAfter - 1ms), identity);
  EXPECT_ERROR(store.loadOrCreate(identity.notValidBefore - 1ms), identityNotYetValid);
  EXPECT_ERROR(store.loadOrCreate(identity.notValidAfter), identityExpired);

  keychain.items.clear();
  EXPECT_EQ(store.loadExisting(sample::now), std::nullopt);
  const Date after2049 = std::chrono::sys_days(2049y / 12 / 1);
  EXPECT_EQ(store.loadOrCreate(after2049), store.loadOrCreate(after2049));
}

TEST_F(TLSIdentityStore, NeverReplacesADamagedRecord) {
  const std::string good = stored();
  const auto with = [&](const Bytes& part, const Bytes& fault) {
    return replaced(good, jsonText(part), jsonText(fault));
  };
  Bytes forged = identity.certificateDER;
  forged.back() ^= 1;
  const std::pair<std::string, HelperControlTLSIdentityError> cases[] = {
      {good + std::string(32'769 - good.size(), ' '), corruptRecord},
      {"{}", corruptRecord},
      {replaced(good, "880000,", "880001,"), corruptRecord},
      {replaced(good, "940000,", "941000,"), corruptRecord},
      {with(identity.privateKeyDER, {}), corruptRecord},
      {with(identity.certificateDER, {}), corruptRecord},
      {with(identity.certificateDER, identity.certificateDER + Bytes{0}), corruptRecord},
      {with(identity.privateKeyDER, P256PrivateKey::generate().der()), identityMismatch},
      {with(identity.certificateDER, forged), identityMismatch},
  };
  for (const auto& [record, error] : cases) {
    keychain.write(item, asBytes(record));
    EXPECT_ERROR(store.loadOrCreate(sample::now), error);
    EXPECT_ERROR(renew(), error);
    EXPECT_EQ(stored(), record);
  }
}

TEST_F(TLSIdentityStore, HandsOutNoIdentityThatItCouldNotStore) {
  const std::string first = stored();
  keychain.items.clear();
  keychain.afterRead = [&] { keychain.add(item, asBytes(first)); };
  EXPECT_ERROR(store.loadOrCreate(sample::now), storageUnavailable);
  EXPECT_EQ(stored(), first);

  keychain.failure = KeychainStatus::dismissed;
  EXPECT_ERROR(store.loadOrCreate(sample::now), storageUnavailable);
}

TEST_F(TLSIdentityStore, RenewsOnlyTheExpiredCertificateItWasAskedAbout) {
  const Date expiry = identity.notValidAfter;
  EXPECT_ERROR(store.expiredCertificateFingerprint(expiry - 1ms), renewalNotRequired);
  EXPECT_ERROR(store.renewExpiredCertificate(identity.certificateSHA256, expiry - 1ms),
               renewalNotRequired);
  EXPECT_EQ(store.expiredCertificateFingerprint(expiry), identity.certificateSHA256);

  const auto renewed = renew();
  EXPECT_EQ(renewed.privateKeyDER, identity.privateKeyDER);
  EXPECT_EQ(renewed.notValidBefore, expiry - 60s);
  EXPECT_EQ(store.loadOrCreate(expiry), renewed);
  EXPECT_EQ(fs::status(lock.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_ERROR(renew(), identityChanged);
}

TEST_F(TLSIdentityStore, LosesARaceToRenewWithoutWriting) {
  std::optional<HelperControlTLSIdentity> winner;
  keychain.afterRead = [&] { winner = renew(); };
  EXPECT_ERROR(renew(), identityChanged);
  EXPECT_EQ(store.loadOrCreate(identity.notValidAfter), winner);
}

TEST_F(TLSIdentityStore, RenewsOnlyUnderALockThatIsFreeAndItsOwn) {
  const std::string before = stored();
  const auto prepare = [&](const std::string& command) {
    shell("cd '" + home.string() +
          "' && rm -rf .local && umask 077 && folder=.local/share/VantileHelper && mkdir -p "
          "$folder && "
          "lock=$folder/lan-certificate-renewal.lock && " +
          command);
  };
  for (const char* tampering :
       {"touch $lock && chmod 644 $lock", "chmod 770 $folder", "ln -s elsewhere $lock",
        "touch $lock && ln $lock $folder/twin", "mkfifo $lock",
        "mv $folder $folder.real && ln -s VantileHelper.real $folder"}) {
    prepare(tampering);
    EXPECT_ERROR(renew(), storageUnavailable) << tampering;
  }

  prepare("touch $lock");
  FileDescriptor holder(open(lock.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
  EXPECT_ERROR(renew(), storageUnavailable);
  EXPECT_EQ(stored(), before);
  holder = {};
  EXPECT_NO_THROW(renew());
}

}  // namespace
}  // namespace zavo
