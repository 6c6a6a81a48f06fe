// Choosing the receive folder, and offering one file to one paired device.
#include <fstream>

#include "core/requests/file_transfer.h"
#include "shell_rig.h"
#include "support/temporary_folder.h"
#include "ui/model/texts.h"

namespace zavo {
namespace {

using Files = ShellRig;

void writeFile(const std::filesystem::path& file, std::string_view content) {
  std::ofstream(file, std::ios::binary) << content;
}

TEST_F(Files, AChosenReceiveFolderIsUsedAndComesBackAtTheNextLaunch) {
  TemporaryFolder folder;
  shell->files.chooseFolder();
  ASSERT_EQ(windows.panels.size(), 1U);
  EXPECT_EQ(windows.panels[0].picks, HelperOpenPanel::Picks::folders);
  EXPECT_TRUE(shell->sheetOpen);
  windows.chosen[0](folder.path());
  EXPECT_FALSE(shell->sheetOpen);
  EXPECT_EQ(shell->files.inbox.directory(), folder.path());
  EXPECT_FALSE(shell->files.folderError);
  EXPECT_TRUE(windows.last->revealFolderEnabled);

  // The next panel starts where the folder is.
  shell->files.chooseFolder();
  EXPECT_EQ(windows.panels[1].startingFolder, folder.path());
  windows.chosen[1](std::nullopt);

  auto next = HelperAppDelegate::make(shell->environment, windows);
  next->files.restoreFolder();
  EXPECT_EQ(next->files.inbox.directory(), folder.path());
}

TEST_F(Files, AReceiveFolderThatHasGoneIsReportedAndStaysStored) {
  {
    TemporaryFolder gone;
    defaults.set(shell->files.folderBookmarkKey, toBytes(gone.path().native()));
  }
  shell->files.restoreFolder();
  EXPECT_FALSE(shell->files.inbox.directory());
  EXPECT_EQ(shell->files.folderError, helperLocalized("原接收位置不可用，请重新选择文件夹。"));
  EXPECT_TRUE(defaults.data(shell->files.folderBookmarkKey));
}

class Outgoing : public ShellRig {
 protected:
  void SetUp() override {
    loadIdentity();
    pair(device, connection);
    shell->refreshStatus();
    writeFile(folder / "note.txt", "for the phone");
  }

  // Picks the file and waits for its copy.
  void offer(const std::filesystem::path& file) {
    shell->files.chooseOutgoing();
    ASSERT_FALSE(windows.chosen.empty());
    windows.chosen.back()(file);
    EXPECT_TRUE(shell->files.preparing);
    finishCopy();
  }
  void finishCopy() {
    if (shell->files.prepareTask) shell->files.prepareTask->join();
    queue.runPosted();
  }

  Device device;
  FakeConnection connection;
  TemporaryFolder folder;
};

TEST_F(Outgoing, OffersTheFileToTheChosenDeviceOnceItsCopyIsReady) {
  offer(folder / "note.txt");
  EXPECT_EQ(windows.panels.back().title,
            helperLocalized("发送到 Zavo · %@",
                            {device.identity.id().text(LetterCase::upper).substr(0, 8)}));
  EXPECT_FALSE(shell->files.preparing);
  ASSERT_TRUE(shell->files.outbox.offer());
  EXPECT_EQ(shell->files.outbox.offer()->name, "note.txt");
  EXPECT_EQ(shell->files.outbox.recipient(), device.identity);

  // One offer at a time: the user withdraws it first.
  const auto panels = windows.panels.size();
  shell->files.chooseOutgoing();
  EXPECT_EQ(windows.panels.size(), panels);
  shell->files.cancelOutgoing();
  EXPECT_FALSE(shell->files.outbox.offer());
  EXPECT_EQ(shell->files.outbox.status(), transferMessage("已取消发送"));
}

TEST_F(Outgoing, DropsACopyThatFinishesAfterTheUserCancelled) {
  shell->files.chooseOutgoing();
  windows.chosen.back()(folder / "note.txt");
  auto copying = std::move(shell->files.prepareTask);
  shell->files.cancelOutgoing();
  copying->join();
  queue.runPosted();
  EXPECT_FALSE(shell->files.outbox.offer());
  EXPECT_EQ(shell->files.outbox.status(), transferMessage("已取消发送"));
}

TEST_F(Outgoing, NamesWhatStoodInTheWay) {
  offer(folder / "missing.txt");
  EXPECT_FALSE(shell->files.outbox.offer());
  EXPECT_EQ(shell->files.outbox.status(), helperLocalized("无法准备文件，请检查文件或重新配对"));

  // A device unpaired while its file was copied gets nothing.
  shell->files.chooseOutgoing();
  windows.chosen.back()(folder / "note.txt");
  shell->trust.store.remove(device.identity);
  finishCopy();
  EXPECT_FALSE(shell->files.outbox.offer());
  EXPECT_EQ(shell->files.outbox.status(), helperLocalized("无法准备文件，请检查文件或重新配对"));

  shell->refreshStatus();
  shell->files.chooseOutgoing();
  EXPECT_EQ(shell->files.outbox.status(), helperLocalized("请先在设备配对区连接 Zavo。"));
}

}  // namespace
}  // namespace zavo
