// A companion pairs by code with the real plain listener in front of the session, and then uses the
// pairing.
#include "../files/file_fixtures.h"
#include "core/requests/file_upload.h"
#include "crypto/digest.h"
#include "session_rig.h"
#include "support/control_rig.h"

namespace zavo {
namespace {

TEST(SessionOverListener, PairsByCodeAndThenServesTheDevice) {
  SessionRig shell;
  shell.paired.clear();
  TCPRig listener;
  listener.answersAtOnce = false;
  listener.respond = [&](const HelperTransportEnvelope& envelope, const ControlRig::Handle& to) {
    if (!shell.session) {
      auto services = shell.callbacks();
      services.send = [to](HelperTransportEnvelope reply) { to.send(std::move(reply)); };
      services.answered = to.answered;
      services.close = [to] { to.finish(); };
      services.clock = currentDate;
      services.ownerQueue = &listener.main.queue();
      // The user approves as soon as the request shows.
      services.prompt = [&](const PairingChallenge&) {
        listener.main.queue().post(
            [&] { shell.session->approve(true, currentDate(), listener.main.queue().now()); });
      };
      services.savePair = [&](const HelperIdentity& device,
                              HelperServiceSessionCallbacks::Saved done) {
        shell.paired.insert(device);
        done(nullptr);
      };
      shell.session = HelperServiceSession::make(std::move(services));
    }
    shell.session->receive(envelope, true, currentDate(), listener.main.queue().now());
  };
  listener.start();

  RawPeer phone = listener.connect();
  ASSERT_TRUE(phone.send(sample::frameOf({PairingHello{sample::uuid(1), sample::device()}})));
  const auto challenge = phone.receive();
  ASSERT_TRUE(challenge);
  Device device;
  device.session = std::get<PairingChallenge>(challenge->value);
  PairingVerifier replies(*device.session, PairingRole::device);
  const auto ask = [&](const SignedHelperMessage& message) {
    EXPECT_TRUE(phone.send(sample::frameOf({message})));
    auto reply = std::get<SignedHelperMessage>(phone.receive().value().value);
    replies.verify(reply, currentDate());
    return reply;
  };

  EXPECT_EQ(ask(device.sign(HelperMessageType::pairingConfirm)).messageType,
            HelperMessageType::ack);
  EXPECT_TRUE(listener.main.sync([&] { return shell.paired.contains(sample::device()); }));
  EXPECT_EQ(ask(device.sign(HelperMessageType::healthRequest)).messageType,
            HelperMessageType::healthResponse);

  const Uuid id = sample::uuid(0x1d);
  const Bytes content = toBytes("from the phone");
  using Request = FileTransferRequest;
  ask(device.sign(HelperMessageType::fileRequest, Request{.operation = FileTransferOperation::begin,
                                                          .transferID = id,
                                                          .name = "note.txt",
                                                          .size = std::ssize(content)}));
  ask(device.sign(HelperMessageType::fileRequest, Request{.operation = FileTransferOperation::chunk,
                                                          .transferID = id,
                                                          .offset = 0,
                                                          .bytes = content}));
  const auto saved = json::decode<FileTransferResponse>(
      ask(device.sign(HelperMessageType::fileRequest,
                      Request{.operation = FileTransferOperation::commit,
                              .transferID = id,
                              .sha256 = sha256(content)}))
          .payload);
  EXPECT_EQ(saved.savedName, "note.txt");
  EXPECT_EQ(readFile(shell.folder / "note.txt"), content);

  listener.main.sync([&] { shell.session.reset(); });
  listener.stop();
}

}  // namespace
}  // namespace zavo
