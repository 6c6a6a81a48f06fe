// The folder in which a downloaded update is checked and unpacked. It lies beside the installed
// programs, so that putting the new ones in place is one rename on one file system, and it goes
// with everything in it, which after a swap is the old copy.
//
// Made and dropped on the main thread; its checks and unpacking run on the updater's worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "base/bytes.h"

namespace zavo {

class UpdateStaging {
 public:
  // Throws `locationNotWritable` when the programs' folder or the one holding it cannot be
  // changed, and so could not be swapped.
  explicit UpdateStaging(std::filesystem::path installedFolder);
  // Removes what a process that was killed during an update left beside the installed programs.
  static void removeLeftovers(const std::filesystem::path& installedFolder);
  ~UpdateStaging();

  UpdateStaging(const UpdateStaging&) = delete;
  UpdateStaging& operator=(const UpdateStaging&) = delete;

  std::filesystem::path archive() const { return root_ / "archive"; }
  std::filesystem::path unpacked() const { return root_ / "programs"; }

  // Throws `downloadFailed` when the archive is shorter or longer, and `badSignature` when its
  // digest is not the signed one.
  void checkArchive(std::uint64_t length, ByteView sha256) const;

  // Unpacks the checked archive with `tar`. Throws `installFailed` when that fails or when the
  // result lacks `executable`, and `Cancelled`.
  void unpack(const std::filesystem::path& tar, const std::string& executable,
              std::stop_token stop) const;

  // Puts the unpacked programs where the installed ones were, in one step. Throws
  // `installFailed`, and then the installed programs are as they were.
  void swap();

 private:
  std::filesystem::path installed_;
  std::filesystem::path root_;
};

}  // namespace zavo
