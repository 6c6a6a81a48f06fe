#include "app/file_flow.h"

#include "app/helper_app_delegate.h"
#include "base/error.h"
#include "base/log.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "ui/model/texts.h"

namespace zavo {

namespace {

const Logger log("files");

std::string failureText(std::exception_ptr failure, std::string_view otherwise) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error<FileTransferFailure>& known) {
    return userMessage(known.code());
  } catch (const std::exception& other) {
    log.info("A file could not be used: {}", other.what());
  }
  return helperLocalized(otherwise);
}

}  // namespace

void HelperFileFlow::chooseFolder() {
  if (shell_.sheetOpen || shell_.revoking) return shell_.show();
  if (inbox.isBusy()) {
    folderError = helperLocalized("请先在 Zavo 取消当前传输，再切换接收文件夹。");
    return shell_.refreshStatus();
  }
  HelperOpenPanel panel{
      .title = helperLocalized("选择 Zavo 文件的接收位置"),
      .prompt = helperLocalized("设为接收文件夹"),
      .message = helperLocalized("已配对的 Zavo 可在此保存文件。重名另存；收到后不会自动打开。"),
      .picks = HelperOpenPanel::Picks::folders,
      .startingFolder = inbox.directory() ? inbox.directory() : shell_.environment.downloadsFolder,
  };
  shell_.show();
  shell_.sheetOpen = true;
  shell_.windows.openPanel(panel, [life = shell_.life()](auto folder) {
    const auto shell = life.lock();
    if (!shell) return;
    shell->sheetOpen = false;
    if (!folder) return;
    shell->files.useFolder(*folder);
    shell->refreshStatus();
  });
}

void HelperFileFlow::useFolder(const std::filesystem::path& folder) {
  try {
    const auto absolute = std::filesystem::absolute(folder).lexically_normal();
    inbox.configure(absolute);
    shell_.environment.defaults.set(folderBookmarkKey, toBytes(absolute.native()));
    folderError.reset();
  } catch (const Error<FileTransferFailure>& failure) {
    folderError = userMessage(failure.code());
  } catch (const std::exception& failure) {
    log.error("The receive folder could not be stored: {}", failure.what());
    folderError = helperLocalized("无法使用此文件夹，请重新选择。");
  }
}

void HelperFileFlow::restoreFolder() {
  const auto stored = shell_.environment.defaults.data(folderBookmarkKey);
  if (!stored) return;
  try {
    const std::filesystem::path folder(std::string(stored->begin(), stored->end()));
    if (!folder.is_absolute()) throw std::runtime_error("the stored folder is not absolute");
    inbox.configure(folder);
  } catch (const std::exception& failure) {
    log.error("The receive folder could not be restored: {}", failure.what());
    folderError = helperLocalized("原接收位置不可用，请重新选择文件夹。");
  }
}

void HelperFileFlow::revealFolder() {
  if (!inbox.directory()) return shell_.show();
  shell_.environment.workspace.openFolder(*inbox.directory(), [life = shell_.life()](bool opened) {
    const auto shell = life.lock();
    if (opened || !shell) return;
    shell->files.folderError = helperLocalized("无法打开接收文件夹，请检查目录是否仍然可用。");
    shell->refreshStatus();
    shell->show();
  });
}

void HelperFileFlow::chooseOutgoing() {
  if (shell_.sheetOpen || shell_.revoking || preparing || outbox.offer()) return shell_.show();
  shell_.refreshStatus();
  const auto recipient =
      selectedRecipientID ? shell_.trust.recipient(*selectedRecipientID) : std::nullopt;
  if (!recipient) {
    outbox.clear(helperLocalized("请先在设备配对区连接 Zavo。"));
    shell_.refreshStatus();
    return shell_.show();
  }
  HelperOpenPanel panel{
      .title = helperLocalized("发送到 Zavo · %@",
                               {recipient->id().text(LetterCase::upper).substr(0, 8)}),
      .prompt = helperLocalized("准备发送"),
      .message = helperLocalized("单文件最多 128 MB。请在 Zavo 的剪贴板页打开“收文件”并确认接收。"),
      .picks = HelperOpenPanel::Picks::files,
  };
  shell_.show();
  shell_.sheetOpen = true;
  shell_.windows.openPanel(panel, [life = shell_.life(), recipient = *recipient](auto file) {
    const auto shell = life.lock();
    if (!shell) return;
    shell->sheetOpen = false;
    if (!file) return;
    shell->files.cancelOutgoing();
    shell->files.prepare(*file, recipient);
  });
}

void HelperFileFlow::prepare(std::filesystem::path file, HelperIdentity recipient) {
  const Uuid generation = randomUuid();
  prepareGeneration = generation;
  preparing = true;
  preparingRecipient = recipient;
  shell_.refreshStatus();

  MainQueue& queue = shell_.environment.queue;
  prepareTask = std::make_unique<std::jthread>(
      [&queue, life = shell_.life(), generation, file = std::move(file),
       temporary = shell_.environment.temporaryFolder](std::stop_token stop) {
        std::shared_ptr<HelperFileSnapshot> snapshot;
        std::exception_ptr failure;
        try {
          snapshot = std::make_shared<HelperFileSnapshot>(file, stop, temporary);
        } catch (...) {
          failure = std::current_exception();
        }
        queue.post([life, generation, snapshot, failure] {
          if (const auto shell = life.lock()) shell->files.prepared(generation, snapshot, failure);
        });
      });
}

void HelperFileFlow::prepared(const Uuid& generation, std::shared_ptr<HelperFileSnapshot> snapshot,
                              std::exception_ptr failure) {
  if (generation != prepareGeneration) return;
  prepareTask.reset();
  if (failure) return offer(generation, nullptr, failure);
  // Still paired with the same key, as the keychain says now, which may wait to be unlocked.
  shell_.keyringLane.run(
      [&keychain = shell_.trust.keychain, recipient = *preparingRecipient] {
        const auto paired = HelperShellTrust::storeIn(keychain).loadAll();
        if (std::ranges::find(paired, recipient) == paired.end())
          throwError(HelperServiceFailure::pairingRequired);
      },
      [life = shell_.life(), generation, snapshot](KeyringOutcome<std::monostate> checked) {
        if (const auto shell = life.lock())
          shell->files.offer(generation, snapshot, checked.failure);
      });
}

void HelperFileFlow::offer(const Uuid& generation,
                           const std::shared_ptr<HelperFileSnapshot>& snapshot,
                           std::exception_ptr failure) {
  if (generation != prepareGeneration) return;
  const HelperIdentity recipient = *preparingRecipient;
  if (!failure) {
    try {
      outbox.select(std::move(*snapshot), recipient, shell_.now());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) outbox.clear(failureText(failure, "无法准备文件，请检查文件或重新配对"));
  preparing = false;
  preparingRecipient.reset();
  shell_.refreshStatus();
}

void HelperFileFlow::abandonPreparation() {
  prepareGeneration = randomUuid();
  prepareTask.reset();
  preparing = false;
  preparingRecipient.reset();
}

void HelperFileFlow::cancelOutgoing() {
  abandonPreparation();
  outbox.clear(transferMessage("已取消发送"));
  shell_.refreshStatus();
}

}  // namespace zavo
