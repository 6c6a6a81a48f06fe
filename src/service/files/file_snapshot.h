// A private copy of a file that the user offers to a device, so that what the device gets is what
// was offered, whatever happens to the original meanwhile. Made off the main thread; afterwards
// read by the outbox on the main thread.
#pragma once

#include <filesystem>
#include <stop_token>

#include "base/file_descriptor.h"
#include "core/requests/file_download.h"

namespace zavo {

class HelperFileSnapshot {
 public:
  // Copies the file into an unnamed file of `temporaryFolder` while hashing it. Throws
  // `Error<FileTransferFailure>` (`invalidFile` for a name that a device could not save or for
  // anything but a regular file, without waiting on it; `tooLarge`) or
  // `Error<FileDownloadFailure>::sourceUnavailable` when the file cannot be read or changes while
  // it is copied. Throws `Cancelled` once `stop` is requested.
  explicit HelperFileSnapshot(
      const std::filesystem::path& file, std::stop_token stop = {},
      const std::filesystem::path& temporaryFolder = std::filesystem::temp_directory_path());

  const FileDownloadOffer& offer() const { return offer_; }

  // Up to `count` bytes from `offset`. Throws `Error<FileDownloadFailure>::sourceUnavailable` when
  // it gets fewer than the file holds there.
  Bytes read(std::int64_t offset, std::int64_t count) const;

 private:
  FileDescriptor copy_;
  FileDownloadOffer offer_;
};

}  // namespace zavo
