// Files both ways through the built helper: the owner picks the receive folder and the file to
// send in the real panels, and a paired phone uploads and downloads over loopback.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/system/running_helper.h"
#include "core/requests/file_download.h"
#include "core/requests/file_upload.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "support/samples.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t chunkBytes = 131'072;

Bytes contentsOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::optional<FileTransferResponse> upload(PairedPhone& paired,
                                           const FileTransferRequest& request) {
  return paired.ask<FileTransferResponse>(HelperMessageType::fileRequest, request,
                                          HelperMessageType::fileResponse);
}

std::optional<FileDownloadResponse> download(PairedPhone& paired,
                                             const FileDownloadRequest& request) {
  return paired.ask<FileDownloadResponse>(HelperMessageType::fileDownloadRequest, request,
                                          HelperMessageType::fileDownloadResponse);
}

TEST(HelperFiles, AnUploadArrivesWholeInTheFolderThatTheOwnerChose) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const Bytes sent = randomBytes(3 * chunkBytes + 1'234);
  const std::string name = "季度报告 (final).pdf";

  // Without a folder the phone is told to ask for one, and nothing is written.
  const auto early = upload(paired, {.operation = FileTransferOperation::begin,
                                     .transferID = randomUuid(),
                                     .name = name,
                                     .size = std::ssize(sent)});
  ASSERT_TRUE(early);
  EXPECT_EQ(early->failure, FileTransferFailure::destinationNotSelected);

  // With no Downloads folder the panel starts in the home folder, never in the folder the helper
  // was started from, and speaks Chinese like the rest.
  ASSERT_TRUE(pressOnPage("文件传输", "选择文件夹"));
  EXPECT_TRUE(comesToShow("\n" + running.home().string() + "\n"));
  EXPECT_TRUE(comesToShow("查找范围"));
  EXPECT_EQ(windowTexts().find(fs::current_path().string()), std::string::npos);
  ASSERT_TRUE(pressWhenShown("取消"));
  ASSERT_TRUE(goesAway("查找范围"));

  // The panel starts in the Downloads folder, where the user picks another.
  const fs::path folder = running.home() / "Zavo 收件";
  fs::create_directory(folder);
  fs::create_directory(running.home() / "Downloads");
  ASSERT_TRUE(pressOnPage("文件传输", "选择文件夹"));
  EXPECT_TRUE(comesToShow((running.home() / "Downloads").string()));
  ASSERT_TRUE(fill("选择 Zavo 文件的接收位置", folder.string()));
  ASSERT_TRUE(pressWhenShown("设为接收文件夹"));
  ASSERT_TRUE(comesToShow("Zavo 收件"));

  const Uuid transfer = randomUuid();
  const auto begun = upload(paired, {.operation = FileTransferOperation::begin,
                                     .transferID = transfer,
                                     .name = name,
                                     .size = std::ssize(sent)});
  ASSERT_TRUE(begun);
  ASSERT_FALSE(begun->failure) << static_cast<int>(*begun->failure);
  for (std::size_t offset = 0; offset < sent.size(); offset += chunkBytes) {
    const std::size_t length = std::min(chunkBytes, sent.size() - offset);
    const auto taken =
        upload(paired, {.operation = FileTransferOperation::chunk,
                        .transferID = transfer,
                        .offset = static_cast<std::int64_t>(offset),
                        .bytes = Bytes(sent.begin() + offset, sent.begin() + offset + length)});
    ASSERT_TRUE(taken);
    ASSERT_FALSE(taken->failure) << static_cast<int>(*taken->failure);
    EXPECT_EQ(taken->receivedBytes, static_cast<std::int64_t>(offset + length));
  }
  const auto committed = upload(
      paired,
      {.operation = FileTransferOperation::commit, .transferID = transfer, .sha256 = sha256(sent)});
  ASSERT_TRUE(committed);
  ASSERT_FALSE(committed->failure) << static_cast<int>(*committed->failure);
  EXPECT_EQ(committed->savedName, name);

  EXPECT_EQ(contentsOf(folder / name), sent);
  EXPECT_TRUE(comesToShow("最近收到：" + name));
  // Only the file itself is left to be seen: nothing staged lies beside it.
  std::vector<fs::path> shown;
  for (const auto& entry : fs::directory_iterator(folder))
    if (!entry.path().filename().string().starts_with(".")) shown.push_back(entry.path());
  EXPECT_EQ(shown, std::vector<fs::path>{folder / name});
}

TEST(HelperFiles, APhoneDownloadsTheFileThatTheOwnerSends) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const Bytes offered = randomBytes(2 * chunkBytes + 77);
  const fs::path file = running.home() / "相册 导出.bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(offered.data()), std::ssize(offered));

  // Nothing is offered before the owner picks a file.
  const auto none = download(paired, {.operation = FileDownloadOperation::inspect});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->offer);

  ASSERT_TRUE(pressOnPage("文件传输", "发送文件…"));
  ASSERT_TRUE(fill("发送到 Zavo · " + shortID(paired.device), file.string()));
  ASSERT_TRUE(pressWhenShown("准备发送"));

  std::optional<FileDownloadOffer> offer;
  ASSERT_TRUE(eventually([&] {
    const auto inspected = download(paired, {.operation = FileDownloadOperation::inspect});
    if (inspected) offer = inspected->offer;
    return offer.has_value();
  }));
  EXPECT_EQ(offer->name, file.filename().string());
  EXPECT_EQ(offer->size, std::ssize(offered));
  EXPECT_EQ(offer->sha256, sha256(offered));

  const auto begun =
      download(paired, {.operation = FileDownloadOperation::begin, .offerID = offer->id});
  ASSERT_TRUE(begun);
  ASSERT_FALSE(begun->failure);
  Bytes received;
  while (std::ssize(received) < offer->size) {
    const auto piece = download(paired, {.operation = FileDownloadOperation::chunk,
                                         .offerID = offer->id,
                                         .offset = std::ssize(received)});
    ASSERT_TRUE(piece);
    ASSERT_FALSE(piece->failure) << static_cast<int>(*piece->failure);
    ASSERT_TRUE(piece->bytes && !piece->bytes->empty());
    received.insert(received.end(), piece->bytes->begin(), piece->bytes->end());
  }
  EXPECT_EQ(received, offered);
  const auto done = download(paired, {.operation = FileDownloadOperation::complete,
                                      .offerID = offer->id,
                                      .sha256 = sha256(received)});
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->completed);
  EXPECT_TRUE(comesToShow("已发送：" + file.filename().string()));
}

TEST(HelperFiles, AFileThatCannotBeOfferedIsRefusedWithItsReason) {
  RunningHelper running;
  PairedPhone paired;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Not in the home folder, where the panel starts: a panel that lists a pipe does not let it be
  // chosen at all, and the reason would never be shown.
  const fs::path folder = running.home() / "待发送";
  fs::create_directory(folder);
  const fs::path pipe = folder / "管道";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path large = folder / "large.bin";
  std::ofstream(large).close();
  fs::resize_file(large, 128 * 1024 * 1024 + 1);
  const fs::path colon = folder / "a:b.txt";
  std::ofstream(colon) << "named so that it could hide a stream";

  // Alternating, so that each reason is shown afresh.
  const std::pair<fs::path, std::string> cases[] = {
      {pipe, "文件名或类型不支持，请选择普通文件"},
      {large, "文件超过 128 MB，请选择较小文件"},
      {colon, "文件名或类型不支持，请选择普通文件"},
  };
  for (const auto& [file, reason] : cases) {
    ASSERT_TRUE(pressOnPage("文件传输", "发送文件…")) << file;
    ASSERT_TRUE(fill("发送到 Zavo · " + shortID(paired.device), file.string()));
    ASSERT_TRUE(pressWhenShown("准备发送"));
    EXPECT_TRUE(comesToShow(reason)) << file;
    const auto inspected = download(paired, {.operation = FileDownloadOperation::inspect});
    ASSERT_TRUE(inspected);
    EXPECT_FALSE(inspected->offer) << file;
  }
}

TEST(HelperFiles, RevokingTheRecipientWithdrawsTheFileOfferedToIt) {
  RunningHelper running;
  PairedPhone first(1), second(2, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The device whose id sorts first is the recipient until the owner picks another.
  PairedPhone& recipient = first.device.identity.id().text(LetterCase::upper) <
                                   second.device.identity.id().text(LetterCase::upper)
                               ? first
                               : second;
  PairedPhone& other = &recipient == &first ? second : first;
  const fs::path file = running.home() / "notes.txt";
  std::ofstream(file) << "for one device only";

  ASSERT_TRUE(pressOnPage("文件传输", "发送文件…"));
  ASSERT_TRUE(fill("发送到 Zavo · " + shortID(recipient.device), file.string()));
  ASSERT_TRUE(pressWhenShown("准备发送"));
  ASSERT_TRUE(eventually([&] {
    const auto inspected = download(recipient, {.operation = FileDownloadOperation::inspect});
    return inspected && inspected->offer;
  }));
  const auto notForOther = download(other, {.operation = FileDownloadOperation::inspect});
  ASSERT_TRUE(notForOther);
  EXPECT_FALSE(notForOther->offer);

  ASSERT_TRUE(pressOnPage("连接与设备", revokeButtonOf(recipient.device)));
  ASSERT_TRUE(pressWhenShown("解除此设备"));
  EXPECT_TRUE(comesToShow("设备配对已撤销，待发送文件已清理"));
  EXPECT_EQ(recipient.phone.awaitEnd(), RawPeer::Ending::orderly);
  EXPECT_TRUE(answersHealth(other.phone, other.device));
}

// Another program removes the pairing: the first request of the device's next session, properly
// signed, is refused, and the file offered to it goes with its pairing.
TEST(HelperFiles, AFileOfferedToADeviceUnpairedElsewhereIsWithdrawnAtItsNextSessionsRequest) {
  RunningHelper running;
  PairedPhone recipient;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path file = running.home() / "notes.txt";
  std::ofstream(file) << "for a device that goes";
  ASSERT_TRUE(pressOnPage("文件传输", "发送文件…"));
  ASSERT_TRUE(fill("发送到 Zavo · " + shortID(recipient.device), file.string()));
  ASSERT_TRUE(pressWhenShown("准备发送"));
  ASSERT_TRUE(comesToShow("等待 Zavo 确认：notes.txt"));

  // A session of its own, whose first request is the one refused.
  RawPeer phone;
  ASSERT_TRUE(phone.connect(plainPort));
  Device& device = recipient.device;
  ASSERT_TRUE(phone.send(sample::frameOf({SessionHello{{randomUuid(), device.identity}}})));
  const auto challenge = phone.receive();
  ASSERT_TRUE(challenge && std::holds_alternative<PairingChallenge>(challenge->value));
  device.session = std::get<PairingChallenge>(challenge->value);
  device.counter = 0;

  const auto pairings = storedPairings();
  ASSERT_EQ(pairings.size(), 1u);
  shell("secret-tool clear service com.brenquist.ZavoMacHelper account " + pairings[0]);
  ASSERT_TRUE(phone.send(sample::frameOf({device.sign(HelperMessageType::healthRequest)})));
  const auto refusal = phone.receive();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->value, HelperTransportEnvelope{HelperServiceFailure::pairingRequired}.value);
  EXPECT_TRUE(comesToShow("设备配对已撤销，待发送文件已清理"));
}

TEST(HelperFiles, SaysSoWhenTheDesktopCannotOpenTheReceiveFolder) {
  RunningHelper running;
  // The user's file manager for folders fails to start.
  const fs::path handler = running.home() / "broken-file-manager";
  std::ofstream(handler) << "#!/bin/sh\nexit 1\n";
  fs::permissions(handler, fs::perms::owner_all);
  fs::create_directories(running.home() / ".local/share/applications");
  std::ofstream(running.home() / ".local/share/applications/broken.desktop")
      << "[Desktop Entry]\nType=Application\nName=Files\nExec=" << handler.string()
      << " %u\nMimeType=inode/directory;\n";
  std::ofstream(running.home() / ".config/mimeapps.list")
      << "[Default Applications]\ninode/directory=broken.desktop\n";

  const fs::path folder = running.home() / "收件";
  fs::create_directory(folder);
  ASSERT_TRUE(pressWhenShown("跳过指引"));
  ASSERT_TRUE(pressOnPage("文件传输", "选择文件夹"));
  ASSERT_TRUE(fill("选择 Zavo 文件的接收位置", folder.string()));
  ASSERT_TRUE(pressWhenShown("设为接收文件夹"));
  ASSERT_TRUE(comesToShow("收件"));
  ASSERT_TRUE(pressOnPage("文件传输", "打开文件夹"));
  EXPECT_TRUE(comesToShow("无法打开接收文件夹，请检查目录是否仍然可用。"));
}

}  // namespace
}  // namespace zavo
