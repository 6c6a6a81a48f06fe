// The receive folder that every session's uploads go to, and the one upload that may use it at a
// time. Owned by the application, lent to each session's receiver. Main thread.
//
// Everything happens relative to the open folders, and no link is followed inside them: a folder
// that is renamed, replaced or removed fails the next upload instead of sending it elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"

namespace zavo {

// A file on its way, in the staging folder under a name of its own.
struct HelperStagedFile {
  FileDescriptor file;
  std::string stagingName;
};

class HelperFileInbox {
 public:
  // Hidden inside the receive folder, so that a half-written file never shows among finished ones
  // and moving it in is a rename on one file system.
  static constexpr std::string_view stagingFolderName = ".Tessavar-Incoming-v1";

  // Who owns the inbox while an upload runs: a number that each receiver takes once.
  using Owner = std::uint64_t;
  static Owner newOwner();

  const std::optional<std::filesystem::path>& directory() const { return directory_; }
  bool isBusy() const { return owner_.has_value(); }
  const std::optional<std::string>& lastSavedName() const { return lastSavedName_; }

  // Makes `folder` the receive folder and removes what an earlier run left in its staging folder.
  // Throws `Error<FileTransferFailure>`: `busy` during an upload, `destinationUnavailable` when the
  // folder cannot be opened or its staging folder is not private to this user. A folder that was
  // configured before stays in use after a failure.
  void configure(const std::filesystem::path& folder);

  [[nodiscard]] bool claim(Owner owner);
  void release(Owner owner);

  // Throw `Error<FileTransferFailure>`: `destinationNotSelected`, `destinationUnavailable` or
  // `storageFailure`.
  HelperStagedFile stage();
  // Syncs the file, moves it in under `name` or the first free "name (n).ext", never replacing
  // anything, syncs the folder, and only then returns the name it got. The staged file is gone
  // afterwards, also when this throws.
  std::string publish(HelperStagedFile& staged, std::string_view name);
  void discard(HelperStagedFile& staged);

 private:
  void checkStillInPlace() const;

  std::optional<std::filesystem::path> directory_;
  FileDescriptor folder_;
  FileDescriptor staging_;
  std::optional<Owner> owner_;
  std::optional<std::string> lastSavedName_;
};

// "name (n).ext" for n > 0: the number goes before the last extension.
std::string numberedName(std::string_view name, int number);

}  // namespace zavo
