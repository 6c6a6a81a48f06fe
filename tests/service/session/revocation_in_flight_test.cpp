// A device unpaired in the real keyring by somebody else while its chunks are in flight: the first
// request after that is refused, and nothing of the upload is kept.
#include <filesystem>

#include "base/worker_threads.h"
#include "core/requests/file_upload.h"
#include "platform/linux/secret_service_keychain.h"
#include "service/trust/pairing_store.h"
#include "session_rig.h"
#include "support/control_rig.h"
#include "support/system.h"

namespace zavo {
namespace {

TEST(RevocationInFlight, RefusesTheFirstRequestAfterTheKeyringLostThePairing) {
  const std::string service = "com.brenquist.ZavoMacHelper.RevocationInFlight";
  SecretServiceKeychain keychain;
  const HelperKeychainPairingStore store(keychain, service, "paired-device-");
  store.save(sample::device());

  SessionRig shell;
  WorkerThreads keyring(2, 64);
  TCPRig listener;
  listener.recordsEnvelopes = false;
  listener.respond = [&](const HelperTransportEnvelope& envelope, const ControlRig::Handle& to) {
    if (!shell.session) {
      auto services = shell.callbacks();
      services.isPaired = [&store](const HelperIdentity& device) {
        const auto paired = store.loadAll();
        return std::ranges::find(paired, device) != paired.end();
      };
      services.keyringWork = [&keyring](std::function<void()> work) {
        return keyring.post(std::move(work));
      };
      services.send = [to](HelperTransportEnvelope reply) { to.send(std::move(reply)); };
      services.close = [to] { to.finish(); };
      services.ownerQueue = &listener.main.queue();
      shell.session = HelperServiceSession::make(std::move(services));
    }
    shell.session->receive(envelope, false, currentDate(), listener.main.queue().now());
  };
  listener.start();

  RawPeer phone = listener.connect();
  ASSERT_TRUE(phone.send(sample::frameOf({SessionHello{{sample::uuid(1), sample::device()}}})));
  Device device;
  device.session = std::get<PairingChallenge>(phone.receive().value().value);
  const Uuid id = sample::uuid(0x1d);
  constexpr std::int64_t chunkBytes = 4'096;
  const auto post = [&](FileTransferRequest request) {
    ASSERT_TRUE(
        phone.send(sample::frameOf({device.sign(HelperMessageType::fileRequest, request)})));
  };
  const auto chunk = [&](std::int64_t index) {
    post({.operation = FileTransferOperation::chunk,
          .transferID = id,
          .offset = index * chunkBytes,
          .bytes = Bytes(std::size_t(chunkBytes), std::uint8_t(index))});
  };
  // Whether the next answer is a chunk taken, and else the failure that ended the session.
  const auto answer = [&]() -> std::variant<bool, HelperServiceFailure> {
    const auto envelope = phone.receive();
    if (!envelope) return false;
    if (const auto* failure = std::get_if<HelperServiceFailure>(&envelope->value)) return *failure;
    return !json::decode<FileTransferResponse>(
                std::get<SignedHelperMessage>(envelope->value).payload)
                .failure;
  };

  post({.operation = FileTransferOperation::begin,
        .transferID = id,
        .name = "in.bin",
        .size = 8 * chunkBytes});
  EXPECT_EQ(answer(), (std::variant<bool, HelperServiceFailure>(true)));
  for (std::int64_t index = 0; index < 4; ++index) chunk(index);
  EXPECT_EQ(answer(), (std::variant<bool, HelperServiceFailure>(true)));

  // Another program removes the device's record.
  zavo::shell("/usr/bin/secret-tool clear service " + service + " account paired-device-" +
              HelperWireFormats::uuidString(sample::device().id()));
  EXPECT_TRUE(store.loadAll().empty());
  chunk(4);
  // Those sent before may have been checked either side of the removal; the one after may not pass.
  std::variant<bool, HelperServiceFailure> last = true;
  for (int answers = 0; answers < 4 && last == std::variant<bool, HelperServiceFailure>(true);
       ++answers)
    last = answer();
  EXPECT_EQ(last,
            (std::variant<bool, HelperServiceFailure>(HelperServiceFailure::pairingRequired)));
  EXPECT_EQ(phone.awaitEnd(), RawPeer::Ending::orderly);

  listener.main.sync([&] { shell.session.reset(); });
  listener.stop();
  EXPECT_FALSE(std::filesystem::exists(shell.folder / "in.bin"));
  EXPECT_TRUE(std::filesystem::is_empty(shell.folder / HelperFileInbox::stagingFolderName))
      << "the upload's staging file is gone";
}

}  // namespace
}  // namespace zavo
