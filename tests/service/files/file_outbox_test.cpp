#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/requests/file_upload.h"
#include "crypto/digest.h"
#include "file_fixtures.h"
#include "service/files/file_outbox.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Operation = FileDownloadOperation;
using enum FileDownloadFailure;

struct Offering : testing::Test {
  Offering() { writeFile(folder / "photo.jpg", content); }

  HelperFileSnapshot snapshot() const { return HelperFileSnapshot(folder / "photo.jpg"); }
  void offer() { outbox.select(snapshot(), sample::device(), now); }
  FileDownloadResponse step(Operation operation, std::optional<std::int64_t> offset = {},
                            const Uuid& session = sessionA,
                            const HelperIdentity& peer = sample::device()) {
    return outbox.handle({operation, outbox.offer() ? outbox.offer()->id : Uuid(), offset}, peer,
                         session, now);
  }

  TemporaryFolder folder;
  const Bytes content = sample::counting(300'000, 5);
  HelperFileOutbox outbox;
  Date now = sample::now;
  static inline const Uuid sessionA = sample::uuid(0xa);
  static inline const Uuid sessionB = sample::uuid(0xb);
};

TEST_F(Offering, TakesAPrivateCopyThatTheOriginalCannotChange) {
  const HelperFileSnapshot copy = snapshot();
  EXPECT_EQ(copy.offer().name, "photo.jpg");
  EXPECT_EQ(copy.offer().size, 300'000);
  EXPECT_EQ(copy.offer().sha256, sha256(content));
  EXPECT_TRUE(copy.offer().isValid());
  writeFile(folder / "photo.jpg", Bytes(300'000, 0));
  EXPECT_EQ(copy.read(0, 300'000), content);
  EXPECT_EQ(copy.read(299'990, 131'072), Bytes(content.end() - 10, content.end()));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"photo.jpg"});
}

TEST_F(Offering, RefusesWhatIsNoPlainFileWithoutWaitingOnIt) {
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "folder");
  writeFile(folder / ".hidden", content);
  {
    const int large = open((folder / "large.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(ftruncate(large, 134'217'729), 0);
    close(large);
  }
  EXPECT_ERROR(HelperFileSnapshot(folder / "pipe"), FileTransferFailure::invalidFile);
  EXPECT_ERROR(HelperFileSnapshot("/dev/zero"), FileTransferFailure::invalidFile);
  EXPECT_ERROR(HelperFileSnapshot(folder / "folder"), FileTransferFailure::invalidFile);
  EXPECT_ERROR(HelperFileSnapshot(folder / ".hidden"), FileTransferFailure::invalidFile);
  EXPECT_ERROR(HelperFileSnapshot(folder / "large.bin"), FileTransferFailure::tooLarge);
  EXPECT_ERROR(HelperFileSnapshot(folder / "missing"), sourceUnavailable);

  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(HelperFileSnapshot(folder / "photo.jpg", stop.get_token()), Cancelled);
}

TEST_F(Offering, LetsTheRecipientDownloadTheFileOnce) {
  offer();
  EXPECT_EQ(outbox.status(), "等待 Zavo 确认：photo.jpg（10 分钟内有效）");
  EXPECT_EQ(step(Operation::inspect).offer, outbox.offer());
  EXPECT_EQ(step(Operation::begin).offset, 0);
  EXPECT_EQ(outbox.status(), "正在发送：photo.jpg");

  Bytes received;
  for (std::int64_t offset = 0; offset < 300'000;) {
    const auto piece = step(Operation::chunk, offset);
    ASSERT_EQ(piece.failure, std::nullopt);
    EXPECT_EQ(piece.offset, offset);
    append(received, *piece.bytes);
    offset += std::ssize(*piece.bytes);
  }
  EXPECT_EQ(received, content);
  EXPECT_EQ(step(Operation::chunk, 300'000).failure, invalidRequest);
  auto done = outbox.handle({Operation::complete, outbox.offer()->id, {}, sha256(content)},
                            sample::device(), sessionA, now);
  EXPECT_TRUE(done.completed);
  EXPECT_EQ(done.offset, 300'000);
  EXPECT_FALSE(outbox.offer());
  EXPECT_EQ(outbox.status(), "已发送：photo.jpg");
  EXPECT_EQ(step(Operation::inspect), FileDownloadResponse{});
  EXPECT_EQ(step(Operation::begin).failure, unavailable);
}

TEST_F(Offering, RefusesStepsOutOfTurn) {
  offer();
  const Uuid id = outbox.offer()->id;
  EXPECT_EQ(step(Operation::begin, {}, sessionA, sample::device(2)).failure, unavailable);
  EXPECT_EQ(step(Operation::inspect, {}, sessionA, sample::impostor()), FileDownloadResponse{});
  EXPECT_EQ(
      outbox.handle({Operation::begin, sample::uuid(1)}, sample::device(), sessionA, now).failure,
      unavailable);
  EXPECT_EQ(outbox.handle({Operation::begin}, sample::device(), sessionA, now).failure,
            unavailable);
  EXPECT_EQ(step(Operation::chunk, 0).failure, invalidRequest) << "not begun";
  ASSERT_FALSE(step(Operation::begin).failure);
  EXPECT_EQ(step(Operation::begin, {}, sessionB).failure, busy);
  EXPECT_EQ(step(Operation::chunk, 0, sessionB).failure, invalidRequest);
  EXPECT_EQ(step(Operation::chunk, 5).failure, invalidRequest);
  EXPECT_EQ(step(Operation::complete).failure, invalidRequest) << "too early";
  EXPECT_EQ(step(Operation::cancel, {}, sessionB).failure, invalidRequest);
  EXPECT_EQ(step(Operation::reject, {}, sessionB).failure, busy);
  EXPECT_EQ(outbox.offer()->id, id);

  EXPECT_EQ(step(Operation::cancel).offer, outbox.offer());
  EXPECT_EQ(step(Operation::begin, {}, sessionB).offset, 0);
  const auto rejected = step(Operation::reject, {}, sessionB);
  EXPECT_TRUE(rejected.completed);
  EXPECT_FALSE(rejected.offer);
  EXPECT_FALSE(outbox.offer());
  EXPECT_EQ(outbox.status(), "Zavo 已拒绝接收：photo.jpg");
}

TEST_F(Offering, LapsesAndGivesUpAsTimeAndSessionsPass) {
  offer();
  outbox.expire(now + 599s);
  EXPECT_TRUE(outbox.offer());
  now += 600s;
  EXPECT_EQ(step(Operation::begin).failure, unavailable);
  EXPECT_FALSE(outbox.offer());

  now = sample::now;
  offer();
  ASSERT_FALSE(step(Operation::begin).failure);
  outbox.disconnect(sessionB);
  EXPECT_EQ(outbox.downloadingSession(), sessionA);
  outbox.disconnect(sessionA);
  EXPECT_FALSE(outbox.downloadingSession());
  EXPECT_TRUE(outbox.offer()) << "the offer outlives the session";
  EXPECT_EQ(step(Operation::begin, {}, sessionB).offset, 0);

  now += 29s;
  step(Operation::chunk, 0, sessionB);
  outbox.expire(now + 29s);
  EXPECT_TRUE(outbox.offer());
  outbox.expire(now + 30s);
  EXPECT_FALSE(outbox.offer());
  EXPECT_EQ(outbox.status(), "发送超时，请重新选择文件");

  offer();
  EXPECT_FALSE(outbox.clearIfRecipient(sample::impostor(), "gone"));
  EXPECT_TRUE(outbox.offer());
  EXPECT_TRUE(outbox.clearIfRecipient(sample::device(), "gone"));
  EXPECT_EQ(outbox.status(), "gone");
  EXPECT_FALSE(outbox.recipient());
}

TEST_F(Offering, EndsTheDownloadOfAnOfferThatAnotherReplaces) {
  offer();
  ASSERT_FALSE(step(Operation::begin).failure);
  // Another offer takes the place of this one while its download runs.
  outbox.select(snapshot(), sample::device(2), now);
  EXPECT_EQ(step(Operation::chunk, 0).failure, unavailable);
  EXPECT_EQ(outbox.recipient(), sample::device(2));
}

}  // namespace
}  // namespace zavo
