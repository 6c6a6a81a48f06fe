#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "crypto/digest.h"
#include "file_fixtures.h"
#include "service/files/file_receiver.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using enum FileTransferFailure;
using Operation = FileTransferOperation;

const Uuid transfer = sample::uuid(0x7a);

FileTransferRequest begin(std::string name, std::int64_t size, Uuid id = transfer) {
  return {.operation = Operation::begin, .transferID = id, .name = std::move(name), .size = size};
}
FileTransferRequest chunk(std::int64_t offset, Bytes bytes, Uuid id = transfer) {
  return {
      .operation = Operation::chunk, .transferID = id, .offset = offset, .bytes = std::move(bytes)};
}
FileTransferRequest commit(Bytes digest, Uuid id = transfer) {
  return {.operation = Operation::commit, .transferID = id, .sha256 = std::move(digest)};
}

struct Receiving : testing::Test {
  Receiving() { inbox.configure(folder.path()); }

  // Sends the whole of `content` and commits it.
  FileTransferResponse send(const std::string& name, const Bytes& content, HelperFileReceiver& by) {
    EXPECT_EQ(by.handle(begin(name, std::ssize(content)), now).failure, std::nullopt);
    for (std::size_t offset = 0; offset < content.size(); offset += 131'072) {
      const auto piece = ByteView(content).subspan(offset).first(
          std::min<std::size_t>(131'072, content.size() - offset));
      EXPECT_EQ(by.handle(chunk(std::int64_t(offset), toBytes(piece)), now).failure, std::nullopt);
    }
    return by.handle(commit(sha256(content)), now);
  }

  std::vector<std::string> staged() const {
    return namesIn(folder / std::string(HelperFileInbox::stagingFolderName));
  }

  TemporaryFolder folder;
  HelperFileInbox inbox;
  HelperFileReceiver receiver{inbox};
  Date now = sample::now;
};

TEST_F(Receiving, SavesTheFileUnderAFreeNameAndNeverExecutable) {
  const Bytes content = sample::counting(300'000);
  std::filesystem::create_symlink("/etc/passwd", folder / "notes (1).txt");
  writeFile(folder / "notes.txt", toBytes("older"));

  const auto saved = send("notes.txt", content, receiver);
  EXPECT_EQ(saved.failure, std::nullopt);
  EXPECT_EQ(saved.savedName, "notes (2).txt");
  EXPECT_EQ(saved.receivedBytes, 300'000);
  EXPECT_EQ(saved.destinationName, folder.path().filename().string());
  EXPECT_EQ(saved.sha256, sha256(content));
  EXPECT_EQ(readFile(folder / "notes (2).txt"), content);
  EXPECT_EQ(readFile(folder / "notes.txt"), toBytes("older"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "notes (1).txt"));
  EXPECT_EQ(inbox.lastSavedName(), "notes (2).txt");
  EXPECT_TRUE(staged().empty());
  EXPECT_FALSE(inbox.isBusy());

  struct stat status {};
  ASSERT_EQ(stat((folder / "notes (2).txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0111, 0u);
  char mark[64]{};
  EXPECT_GT(getxattr((folder / "notes (2).txt").c_str(),
                     "user.com.brenquist.ZavoMacHelper.quarantine", mark, sizeof mark),
            0);

  inbox.configure(folder.path().string() + "/");
  EXPECT_EQ(send("archive.tar.gz", {}, receiver).destinationName,
            folder.path().filename().string());
  EXPECT_EQ(send("archive.tar.gz", {}, receiver).savedName, "archive.tar (1).gz");
}

TEST_F(Receiving, RefusesBrokenStepsAndLeavesNothingBehind) {
  const Bytes eight = sample::counting(8);
  struct Case {
    const char* name;
    std::vector<FileTransferRequest> before;
    FileTransferRequest step;
    FileTransferFailure failure;
  };
  auto withOffset = begin("a.txt", 8);
  withOffset.offset = 0;
  auto chunkWithName = chunk(0, eight);
  chunkWithName.name = "a.txt";
  auto chunkWithDigest = chunk(0, eight);
  chunkWithDigest.sha256 = sha256(eight);
  FileTransferRequest cancelWithSize{
      .operation = Operation::cancel, .transferID = transfer, .size = 1};
  const std::vector<Case> cases{
      {"begin with an offset", {}, withOffset, invalidFile},
      {"a hidden name", {}, begin(".profile", 8), invalidFile},
      {"a name with a slash", {}, begin("../a", 8), invalidFile},
      {"a negative size", {}, begin("a.txt", -1), invalidFile},
      {"too large", {}, begin("a.txt", 134'217'729), tooLarge},
      {"a chunk with a name", {begin("a.txt", 8)}, chunkWithName, invalidFile},
      {"a cancel with a size", {begin("a.txt", 8)}, cancelWithSize, invalidFile},
      {"a chunk at the wrong offset", {begin("a.txt", 8)}, chunk(1, eight), invalidOffset},
      {"an empty chunk", {begin("a.txt", 8)}, chunk(0, {}), invalidOffset},
      {"a chunk past the size", {begin("a.txt", 4)}, chunk(0, eight), invalidOffset},
      {"a chunk too long", {begin("a.txt", 200'000)}, chunk(0, Bytes(131'073)), invalidOffset},
      {"a chunk with a digest", {begin("a.txt", 8)}, chunkWithDigest, invalidOffset},
      {"a commit too early",
       {begin("a.txt", 8), chunk(0, Bytes(4))},
       commit(sha256(Bytes(4))),
       integrityMismatch},
      {"a wrong digest",
       {begin("a.txt", 8), chunk(0, eight)},
       commit(sha256(Bytes(8))),
       integrityMismatch},
      {"a short digest",
       {begin("a.txt", 8), chunk(0, eight)},
       commit(Bytes(31)),
       integrityMismatch},
      {"a begin for the running transfer", {begin("a.txt", 8)}, begin("a.txt", 8), busy},
      {"a begin of another while one runs",
       {begin("a.txt", 8)},
       begin("b.txt", 8, sample::uuid(2)),
       busy},
      {"another transfer's chunk",
       {begin("a.txt", 8)},
       chunk(0, eight, sample::uuid(2)),
       noTransfer},
      {"a commit of nothing", {}, commit(sha256(eight)), noTransfer},
  };
  for (const Case& step : cases) {
    HelperFileReceiver fresh(inbox);
    for (const auto& request : step.before)
      ASSERT_EQ(fresh.handle(request, now).failure, std::nullopt) << step.name;
    const auto refused = fresh.handle(step.step, now);
    EXPECT_EQ(refused.failure, step.failure) << step.name;
    EXPECT_EQ(refused.receivedBytes, 0) << step.name;
    EXPECT_EQ(refused.transferID, step.step.transferID) << step.name;
    EXPECT_FALSE(inbox.isBusy()) << step.name;
    EXPECT_TRUE(staged().empty()) << step.name;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{".Tessavar-Incoming-v1"})
        << step.name;
    EXPECT_EQ(fresh.handle(chunk(0, eight), now).failure, noTransfer) << step.name;
  }
}

TEST_F(Receiving, RefusesAnotherSessionWithoutTouchingTheRunningUpload) {
  HelperFileReceiver other(inbox);
  ASSERT_EQ(receiver.handle(begin("a.txt", 3), now).failure, std::nullopt);
  EXPECT_EQ(other.handle(begin("b.txt", 3, sample::uuid(2)), now).failure, busy);
  EXPECT_EQ(other.handle(chunk(0, Bytes(3), transfer), now).failure, noTransfer);
  EXPECT_ERROR(inbox.configure(folder.path()), busy);

  EXPECT_EQ(receiver.handle(chunk(0, toBytes("abc")), now).receivedBytes, 3);
  EXPECT_EQ(receiver.handle(commit(sha256(toBytes("abc"))), now).savedName, "a.txt");
  EXPECT_EQ(other.handle(begin("b.txt", 0, sample::uuid(2)), now).failure, std::nullopt);
}

TEST_F(Receiving, EndsAnUploadThatTimesOutOrIsCancelled) {
  ASSERT_EQ(receiver.handle(begin("a.txt", 8), now).failure, std::nullopt);
  receiver.handle(chunk(0, Bytes(4)), now + 29s);
  receiver.expire(now + 58s);
  EXPECT_TRUE(receiver.isReceiving());
  receiver.expire(now + 59s);
  EXPECT_FALSE(inbox.isBusy());
  EXPECT_TRUE(staged().empty());
  EXPECT_EQ(receiver.handle(chunk(4, Bytes(4)), now + 60s).failure, expired);

  // Late steps are answered by the time they come, even before the tick.
  ASSERT_EQ(receiver.handle(begin("b.txt", 8, sample::uuid(3)), now).failure, std::nullopt);
  receiver.handle(chunk(0, Bytes(1), sample::uuid(3)), now + 25s);
  receiver.handle(chunk(1, Bytes(1), sample::uuid(3)), now + 50s);
  EXPECT_EQ(receiver.handle(chunk(2, Bytes(1), sample::uuid(3)), now + 75s).failure, std::nullopt);
  EXPECT_EQ(receiver.handle(chunk(3, Bytes(1), sample::uuid(3)), now + 1'500s).failure, expired);

  ASSERT_EQ(receiver.handle(begin("c.txt", 8, sample::uuid(4)), now).failure, std::nullopt);
  receiver.cancel();
  EXPECT_FALSE(inbox.isBusy());
  EXPECT_TRUE(staged().empty());
  const FileTransferRequest cancel{.operation = Operation::cancel, .transferID = sample::uuid(4)};
  EXPECT_EQ(receiver.handle(cancel, now).failure, noTransfer);
}

TEST_F(Receiving, ReportsAFullDiskAndKeepsNoPartOfTheFile) {
  TinyDisk disk(64 * 1024);
  HelperFileInbox small;
  small.configure(disk.path());
  HelperFileReceiver onDisk(small);
  ASSERT_EQ(onDisk.handle(begin("big.bin", 1'000'000), now).failure, std::nullopt);
  std::optional<FileTransferFailure> failure;
  for (std::int64_t offset = 0; offset < 1'000'000 && !failure; offset += 100'000)
    failure = onDisk.handle(chunk(offset, Bytes(100'000)), now).failure;
  EXPECT_EQ(failure, storageFailure);
  EXPECT_EQ(namesIn(disk.path()), std::vector<std::string>{".Tessavar-Incoming-v1"});
  EXPECT_TRUE(namesIn(disk.path() / ".Tessavar-Incoming-v1").empty());
  EXPECT_FALSE(small.isBusy());
}

TEST_F(Receiving, RefusesAFolderThatIsGoneOrAStagingFolderThatIsNotPrivate) {
  const auto moved = folder / "elsewhere";
  std::filesystem::create_directory(moved);

  TemporaryFolder gone;
  HelperFileInbox inboxOfGone;
  inboxOfGone.configure(gone.path());
  std::filesystem::remove_all(gone.path());
  HelperFileReceiver late(inboxOfGone);
  EXPECT_EQ(late.handle(begin("a.txt", 1), now).failure, destinationUnavailable);

  TemporaryFolder replaced;
  HelperFileInbox inboxOfReplaced;
  inboxOfReplaced.configure(replaced.path());
  std::filesystem::rename(replaced / ".Tessavar-Incoming-v1", replaced / "old");
  std::filesystem::create_directory_symlink(moved, replaced / ".Tessavar-Incoming-v1");
  HelperFileReceiver swapped(inboxOfReplaced);
  EXPECT_EQ(swapped.handle(begin("a.txt", 1), now).failure, destinationUnavailable);
  EXPECT_TRUE(namesIn(moved).empty());

  HelperFileInbox again;
  EXPECT_ERROR(again.configure(replaced.path()), destinationUnavailable) << "a link in the way";
  TemporaryFolder open;
  std::filesystem::create_directory(open / ".Tessavar-Incoming-v1");
  std::filesystem::permissions(open / ".Tessavar-Incoming-v1", std::filesystem::perms(0770));
  EXPECT_ERROR(again.configure(open.path()), destinationUnavailable);
  if (geteuid() == 0) {
    // Only root can give a folder away.
    TemporaryFolder foreign;
    std::filesystem::create_directory(foreign / ".Tessavar-Incoming-v1");
    std::filesystem::permissions(foreign / ".Tessavar-Incoming-v1", std::filesystem::perms(0700));
    ASSERT_EQ(chown((foreign / ".Tessavar-Incoming-v1").c_str(), 65534, 65534), 0);
    EXPECT_ERROR(again.configure(foreign.path()), destinationUnavailable);
  }
  EXPECT_ERROR(again.configure(folder / "missing"), destinationUnavailable);
  EXPECT_FALSE(again.directory());

  HelperFileReceiver unset(again);
  EXPECT_EQ(unset.handle(begin("a.txt", 1), now).failure, destinationNotSelected);
}

// Whatever a killed helper was receiving is gone once the folder is used again.
TEST_F(Receiving, LeavesNoPartialFileAfterAKill) {
  const pid_t child = fork();
  if (child == 0) {
    HelperFileReceiver doomed(inbox);
    doomed.handle(begin("half.bin", 1'000), now);
    doomed.handle(chunk(0, Bytes(500)), now);
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(staged().size(), 1u);
  writeFile(folder / ".Tessavar-Incoming-v1" / "keep.txt", toBytes("not ours"));

  HelperFileInbox restarted;
  restarted.configure(folder.path());
  EXPECT_EQ(staged(), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{".Tessavar-Incoming-v1"});
}

// Tests run as root here and people do not, so as root the check runs under another user's id.
TEST_F(Receiving, WorksForAUserWithoutPrivileges) {
  // Where any user can reach, unlike the private desktop's own temporary folder.
  TemporaryFolder home("/tmp");
  const auto receiveAsThisUser = [&] {
    HelperFileInbox own;
    own.configure(home.path());
    HelperFileReceiver mine(own);
    mine.handle(begin("a.txt", 3), now);
    mine.handle(chunk(0, toBytes("abc")), now);
    const bool saved = mine.handle(commit(sha256(toBytes("abc"))), now).savedName == "a.txt";
    HelperFileInbox foreign;
    bool refused = false;
    try {
      foreign.configure("/");
    } catch (const Error<FileTransferFailure>& failure) {
      refused = failure.code() == destinationUnavailable;
    }
    return saved && refused;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(receiveAsThisUser());
    return;
  }
  ASSERT_EQ(chown(home.path().c_str(), 65534, 65534), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(receiveAsThisUser() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat saved {};
  ASSERT_EQ(stat((home / "a.txt").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_uid, 65534u);
  EXPECT_EQ(saved.st_mode & 0111, 0u);
}

}  // namespace
}  // namespace zavo
