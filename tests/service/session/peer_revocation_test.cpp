#include "service/session/peer_revocation.h"

#include "../files/file_fixtures.h"
#include "session_rig.h"
#include "support/errors.h"

namespace zavo {
namespace {

struct Revoking : testing::Test {
  Revoking() {
    writeFile(shared.folder / "a.txt", toBytes("abc"));
    snapshot.replace(stored);
  }

  // A session of `device` that has greeted, owned by its own rig.
  std::shared_ptr<HelperServiceSession> sessionOf(std::uint8_t device, bool closed = false) {
    auto& rig = *rigs.emplace_back(std::make_unique<SessionRig>());
    rig.device = Device(device);
    rig.paired.insert(rig.device.identity);
    rig.resume();
    if (closed) rig.session->disconnect();
    return rig.session;
  }
  void perform(const HelperIdentity& peer) {
    HelperPeerRevocation::removeRecord(
        peer, [&] { return stored; },
        [&](const HelperIdentity& identity) {
          if (deleteFails) throw std::runtime_error("keyring locked");
          deleted.push_back(identity);
        });
    HelperPeerRevocation::forget(peer, snapshot, sessions, shared.outbox);
  }

  SessionRig shared;
  std::vector<std::unique_ptr<SessionRig>> rigs;
  std::vector<HelperIdentity> stored{sample::device(), sample::device(2)};
  std::vector<HelperIdentity> deleted;
  bool deleteFails = false;
  HelperPairedPeerSnapshot snapshot;
  std::vector<std::shared_ptr<HelperServiceSession>> sessions;
};

TEST_F(Revoking, EndsOnlyTheOpenSessionsOfThatDevice) {
  sessions = {sessionOf(1), sessionOf(1, true), sessionOf(2)};
  shared.outbox.select(HelperFileSnapshot(shared.folder / "a.txt"), sample::device(), sample::now);
  perform(sample::device());

  EXPECT_EQ(deleted, std::vector{sample::device()});
  EXPECT_FALSE(snapshot.contains(sample::device()));
  EXPECT_TRUE(snapshot.contains(sample::device(2)));
  EXPECT_EQ(rigs[0]->lastFailure(), HelperServiceFailure::pairingRequired);
  EXPECT_EQ(rigs[1]->lastFailure(), std::nullopt);
  EXPECT_EQ(rigs[1]->closes, 0);
  EXPECT_FALSE(sessions[2]->closed());
  EXPECT_FALSE(shared.outbox.offer());
  EXPECT_EQ(shared.outbox.status(), "设备配对已撤销，待发送文件已清理");
}

TEST_F(Revoking, ChangesNothingWhenTheRecordChangedOrCannotBeDeleted) {
  sessions = {sessionOf(1)};
  shared.outbox.select(HelperFileSnapshot(shared.folder / "a.txt"), sample::device(2), sample::now);
  stored = {sample::impostor()};
  EXPECT_ERROR(perform(sample::device()), HelperPeerRevocation::Failure::changedRecord);
  stored = {sample::device()};
  deleteFails = true;
  EXPECT_THROW(perform(sample::device()), std::runtime_error);
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(snapshot.contains(sample::device()));
  EXPECT_FALSE(sessions[0]->closed());

  deleteFails = false;
  perform(sample::device());
  EXPECT_TRUE(shared.outbox.offer()) << "offered to another device";
}

}  // namespace
}  // namespace zavo
