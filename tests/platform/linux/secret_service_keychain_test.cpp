// Against the private desktop's gnome-keyring, with secret-tool as an outside witness.
#include "platform/linux/secret_service_keychain.h"

#include <signal.h>

#include <cstdlib>
#include <future>

#include "service/trust/identity_store.h"
#include "service/trust/pairing_store.h"
#include "service/trust/tls_identity_store.h"
#include "support/errors.h"
#include "support/keyring_owner.h"
#include "support/samples.h"
#include "support/system.h"

namespace zavo {
namespace {

using enum KeychainStatus;

const std::string askBus =
    "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.";

void killKeyring() {
  const std::string reply =
      shell(askBus + "GetConnectionUnixProcessID string:org.freedesktop.secrets");
  kill(std::stoi(reply.substr(reply.rfind(' '))), SIGKILL);
  ASSERT_TRUE(eventually([] { return !busNameHasOwner("org.freedesktop.secrets"); }));
}

void startKeyring(const std::string& command = "'" SOURCE_DIR "/scripts/desktop.d/keyring'") {
  shell("setsid --fork " + command + " >/dev/null 2>&1");
  ASSERT_TRUE(eventually([] { return busNameHasOwner("org.freedesktop.secrets"); }));
}

std::optional<KeychainStatus> statusOf(auto operation) {
  try {
    operation();
    return std::nullopt;
  } catch (const KeychainError& error) {
    return error.status;
  }
}

struct Keyring : testing::Test {
  const std::string service = testing::UnitTest::GetInstance()->current_test_info()->name();
  const KeychainItem item{service, "one"};
  const KeychainItem missing{service, "missing"};
  const Bytes secret{0, 0xff, 'a', 0, '\n', 0};
  SecretServiceKeychain keychain;
};

TEST_F(Keyring, AddsUpdatesAndRemovesRawBytes) {
  EXPECT_EQ(keychain.read(item), std::nullopt);
  EXPECT_FALSE(keychain.update(item, secret));
  keychain.add(item, secret);
  EXPECT_EQ(statusOf([&] { keychain.add(item, Bytes{1}); }), duplicateItem);
  EXPECT_EQ(keychain.read(item), secret);

  for (const Bytes& next : {Bytes(), sample::counting(32'768), toBytes("text")}) {
    EXPECT_TRUE(keychain.update(item, next));
    EXPECT_EQ(keychain.read(item), next);
  }
  EXPECT_EQ(shell("secret-tool lookup service " + service + " account one"), "text");

  keychain.remove(item);
  keychain.remove(item);
  EXPECT_EQ(keychain.read(item), std::nullopt);
}

TEST_F(Keyring, FindsItemsByServiceAndAccountAlone) {
  keychain.add({service, "device-b"}, secret);
  keychain.add({service, "key"}, secret);
  keychain.add({"another " + service, "device-c"}, secret);
  const std::string store = "printf a | secret-tool store --label x service " + service;
  shell(store + " account device-a extra 1");
  EXPECT_EQ(keychain.readAll(service, "device-"),
            (std::map<std::string, Bytes>{{"device-a", {'a'}}, {"device-b", secret}}));

  shell(store + " account device-a extra 2");
  EXPECT_EQ(keychain.count({service, "device-a"}), 2u);
  shell(store);
  EXPECT_EQ(statusOf([&] { keychain.readAll(service, "device-"); }), undecodable);
}

// A read goes along with the items that the last one found, so what other programs did between two
// reads must show in the second.
TEST_F(Keyring, ReadsAllAfreshWhateverOthersChangedSinceTheLastRead) {
  const auto readAll = [&] { return keychain.readAll(service, "device-"); };
  const auto store = [&](const std::string& value) {
    return "printf " + value + " | secret-tool store --label x service " + service;
  };
  keychain.add({service, "device-a"}, secret);
  EXPECT_EQ(readAll(), (std::map<std::string, Bytes>{{"device-a", secret}}));

  shell(store("b") + " account device-b");
  EXPECT_EQ(readAll(), (std::map<std::string, Bytes>{{"device-a", secret}, {"device-b", {'b'}}}));
  shell(store("c") + " account device-a");
  EXPECT_EQ(readAll(), (std::map<std::string, Bytes>{{"device-a", {'c'}}, {"device-b", {'b'}}}));
  shell("secret-tool clear service " + service + " account device-a");
  EXPECT_EQ(readAll(), (std::map<std::string, Bytes>{{"device-b", {'b'}}}));
  shell("secret-tool clear service " + service + " account device-b");
  EXPECT_EQ(readAll(), (std::map<std::string, Bytes>{}));
  keychain.add({service, "device-a"}, secret);
  EXPECT_EQ(readAll().size(), 1u);
}

// The helper reads every pairing for each signed request, so a read must hold on to nothing.
TEST_F(Keyring, HoldsNothingBackAfterAThousandReads) {
  keychain.add(item, secret);
  keychain.add({service, "two"}, secret);
  const auto readBoth = [&] {
    ASSERT_EQ(keychain.readAll(service, "").size(), 2u);
    ASSERT_EQ(keychain.read(item), secret);
  };
  for (int count = 0; count < 50; ++count) readBoth();
  const std::size_t before = heapBytesInUse();
  for (int count = 0; count < 1'000 && !HasFatalFailure(); ++count) readBoth();
  // A kilobyte for each item read would be over three megabytes.
  EXPECT_LT(heapBytesInUse(), before + 256 * 1024) << "from " << before << " bytes";
}

// The desktop has no program to ask for the password unless a test starts one, and the service
// reports that as a dismissal.
TEST_F(Keyring, NeverTakesALockedKeyringForAnEmptyOne) {
  keychain.add(item, secret);
  lockKeyring();
  EXPECT_EQ(statusOf([&] { keychain.read(item); }), locked);
  EXPECT_EQ(statusOf([&] { keychain.read(missing); }), locked);
  EXPECT_EQ(statusOf([&] { keychain.readAll(service, ""); }), locked);
  EXPECT_EQ(statusOf([&] { keychain.count(item); }), locked);
  EXPECT_EQ(statusOf([&] { keychain.add(missing, secret); }), dismissed);
  EXPECT_EQ(statusOf([&] { keychain.remove(item); }), dismissed);
  EXPECT_EQ(statusOf([&] { keychain.awaitUnlock(service); }), dismissed);

  killKeyring();
  startKeyring();
  EXPECT_EQ(keychain.read(item), secret);
}

// While the prompt is up, every read is refused alike and at once, and asks nothing more; a change
// waits for the owner. Once another program has unlocked the keyring, the change goes on and the
// next read is served, although nobody has answered the prompt.
TEST_F(Keyring, AReadNeverWaitsForThePromptAndAnUnlockElsewhereServesAtOnce) {
  keychain.add(item, secret);
  const KeyringPrompter prompter;
  lockKeyring();
  for (int count = 0; count < 3; ++count) {
    EXPECT_EQ(statusOf([&] { keychain.read(item); }), locked);
    EXPECT_EQ(statusOf([&] { keychain.readAll(service, ""); }), locked);
  }
  ASSERT_TRUE(eventually(KeyringPrompter::showsPrompt));
  auto change = std::async(std::launch::async, [&] { return keychain.update(item, Bytes{1}); });
  EXPECT_EQ(statusOf([&] { keychain.read(item); }), locked);
  EXPECT_EQ(KeyringPrompter::promptsOfTheService(), 1u);
  EXPECT_EQ(change.wait_for(0s), std::future_status::timeout) << "the owner has not answered";

  unlockKeyringElsewhere();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(change.get());
  EXPECT_EQ(keychain.read(item), Bytes{1});
  EXPECT_TRUE(KeyringPrompter::showsPrompt());
}

// As when the program quits: a change that waits for the owner gives up, and none waits again.
TEST_F(Keyring, AbandoningThePromptsFreesAChangeThatWaitsAndAsksNoMore) {
  keychain.add(item, secret);
  const KeyringPrompter prompter;
  lockKeyring();
  auto change = std::async(std::launch::async,
                           [&] { return statusOf([&] { keychain.write(item, Bytes{1}); }); });
  ASSERT_TRUE(eventually(KeyringPrompter::showsPrompt));
  keychain.abandonPrompts();
  EXPECT_EQ(change.get(), dismissed);
  EXPECT_EQ(statusOf([&] { keychain.add(missing, secret); }), dismissed);
  EXPECT_EQ(statusOf([&] { keychain.read(item); }), dismissed);

  unlockKeyringElsewhere();
  EXPECT_EQ(SecretServiceKeychain().read(item), secret) << "the keyring is unchanged";
}

TEST_F(Keyring, ReportsAMissingServiceAndRecoversWhenItIsBack) {
  keychain.add(item, secret);
  killKeyring();
  EXPECT_EQ(statusOf([&] { keychain.read(item); }), noService);
  EXPECT_EQ(statusOf([&] { keychain.write(item, Bytes{1}); }), noService);
  try {
    keychain.read(item);
  } catch (const KeychainError& error) {
    EXPECT_STREQ(error.what(), "no Secret Service runs on the session bus");
  }
  startKeyring();
  EXPECT_EQ(keychain.read(item), secret);
}

TEST(KeyringWithoutABus, SaysThatThereIsNoSessionBus) {
  const char* desktopBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(desktopBus);
  const std::string address = desktopBus;
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  SecretServiceKeychain keychain;
  try {
    keychain.read({"service", "account"});
    ADD_FAILURE() << "read without a bus";
  } catch (const KeychainError& error) {
    EXPECT_EQ(error.status, noService);
    EXPECT_STREQ(error.what(), "there is no session bus");
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

TEST_F(Keyring, AsksANewUserToMakeAKeyringAndTakesNoForAnAnswer) {
  killKeyring();
  startKeyring("env XDG_DATA_HOME=$(mktemp -d) gnome-keyring-daemon -f --components=secrets");
  EXPECT_EQ(keychain.read(item), std::nullopt);
  EXPECT_EQ(statusOf([&] { keychain.add(item, secret); }), dismissed);
  killKeyring();
  startKeyring();
}

TEST_F(Keyring, AddsNothingWhileAnotherProcessIsAdding) {
  // The other process is this test once more, which stops half-way through adding the item.
  if (std::getenv("RIVAL")) {
    SecretServiceSession session;
    return session.exclusively([&] {
      ASSERT_TRUE(eventually([] { return std::filesystem::exists(std::getenv("RIVAL")); }));
      session.create({{"service", item.service}, {"account", item.account}}, "rival", Bytes{1});
    });
  }
  const std::string goOn = std::filesystem::temp_directory_path() / service;
  auto rival = std::async(std::launch::async, shell,
                          "RIVAL=" + goOn + " /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=Keyring." + service);
  ASSERT_TRUE(
      eventually([] { return busNameHasOwner("com.brenquist.ZavoMacHelper.KeychainLock"); }));

  auto ours =
      std::async(std::launch::async, [&] { return statusOf([&] { keychain.add(item, secret); }); });
  EXPECT_EQ(ours.wait_for(200ms), std::future_status::timeout);
  shell("touch " + goOn);
  EXPECT_EQ(ours.get(), duplicateItem);
  rival.get();
  EXPECT_EQ(keychain.read(item), Bytes{1});
}

TEST_F(Keyring, KeepsAllTheHelpersTrustAcrossARestart) {
  const auto loadEverything = [&] {
    SecretServiceKeychain fresh;
    HelperKeychainControlTLSIdentityStorage storage(fresh, {service + ".tls", "identity"}, {});
    return std::tuple{
        HelperKeychainIdentityStore(fresh, {service, "helper-identity"}).loadOrCreate().identity,
        HelperKeychainPairingStore(fresh, service, "paired-device-").loadAll(),
        HelperControlTLSIdentityStore(storage).loadOrCreate(sample::now)};
  };
  HelperKeychainPairingStore(keychain, service, "paired-device-")
      .save(sample::device(), sample::binding());
  const auto before = loadEverything();
  killKeyring();
  startKeyring();
  EXPECT_EQ(loadEverything(), before);
  EXPECT_EQ(std::get<1>(before), std::vector{sample::device()});
}

}  // namespace
}  // namespace zavo
