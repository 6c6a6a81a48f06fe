// The receive folder that every session's uploads go to, and the one file the user offers to one
// paired device: picking, restoring and showing the folder, and picking, copying and withdrawing
// the file. Main thread; the private copy of a file is made on a thread of its own, and the
// keychain is asked whether its recipient is still paired off the main queue too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "crypto/random.h"
#include "service/files/file_inbox.h"
#include "service/files/file_outbox.h"

namespace zavo {

class HelperAppDelegate;

class HelperFileFlow {
 public:
  explicit HelperFileFlow(HelperAppDelegate& shell) : shell_(shell) {}

  void chooseFolder();
  // From the stored folder, once at launch; refreshes nothing.
  void restoreFolder();
  void revealFolder();
  void chooseOutgoing();
  // Stops a preparation and withdraws the offer.
  void cancelOutgoing();
  // Forgets a preparation without touching the offer: its result, when it comes, is dropped.
  void abandonPreparation();

  HelperFileInbox inbox;
  HelperFileOutbox outbox;
  // The receive folder is stored as its absolute path.
  const std::string folderBookmarkKey = "file-receive-folder-bookmark-v1";
  std::optional<std::string> folderError;

  std::optional<Uuid> selectedRecipientID;
  std::optional<HelperIdentity> preparingRecipient;
  // Asked to stop and joined when dropped; the copy gives up soon after it is asked.
  std::unique_ptr<std::jthread> prepareTask;
  Uuid prepareGeneration = randomUuid();
  bool preparing = false;

 private:
  void useFolder(const std::filesystem::path& folder);
  void prepare(std::filesystem::path file, HelperIdentity recipient);
  // Back on the main thread with the copy, or the error that stopped it.
  void prepared(const Uuid& generation, std::shared_ptr<HelperFileSnapshot> snapshot,
                std::exception_ptr failure);
  // Offers the copy, once the recipient has been checked, or tells what stopped it.
  void offer(const Uuid& generation, const std::shared_ptr<HelperFileSnapshot>& snapshot,
             std::exception_ptr failure);

  HelperAppDelegate& shell_;
};

}  // namespace zavo
