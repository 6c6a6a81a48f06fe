#include "service/files/file_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "crypto/digest.h"
#include "crypto/random.h"

namespace zavo {
namespace {

constexpr std::size_t copyBufferBytes = 1 << 20;

[[noreturn]] void unreadable() { throwError(FileDownloadFailure::sourceUnavailable); }

bool unchanged(const struct stat& before, const struct stat& after) {
  return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
         before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// A file without a name, so that nothing is left behind however the process ends.
FileDescriptor unnamedFileIn(const std::filesystem::path& folder) {
  FileDescriptor file(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file) return file;
  std::string pattern = (folder / "zavo-outgoing-XXXXXX").string();
  file = FileDescriptor(mkostemp(pattern.data(), O_CLOEXEC));
  if (file) unlink(pattern.c_str());
  return file;
}

}  // namespace

HelperFileSnapshot::HelperFileSnapshot(const std::filesystem::path& file, std::stop_token stop,
                                       const std::filesystem::path& temporaryFolder) {
  std::string name = file.filename().string();
  if (!FileTransferLimits::validName(name, FileTransferLimits::maximumNameBytes))
    throwError(FileTransferFailure::invalidFile);
  // Looked at before it is opened: opening a device can already do something.
  struct stat before {};
  if (stat(file.c_str(), &before) != 0) unreadable();
  if (!S_ISREG(before.st_mode)) throwError(FileTransferFailure::invalidFile);
  if (before.st_size > FileTransferLimits::maximumBytes) throwError(FileTransferFailure::tooLarge);

  // Without blocking, should it have been swapped for a pipe since.
  const FileDescriptor source(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!source || fstat(source.get(), &opened) != 0) unreadable();
  if (!S_ISREG(opened.st_mode)) throwError(FileTransferFailure::invalidFile);
  if (!unchanged(before, opened)) unreadable();

  copy_ = unnamedFileIn(temporaryFolder);
  if (!copy_) unreadable();
  Sha256 digest;
  Bytes buffer(copyBufferBytes);
  std::int64_t copied = 0;
  for (;;) {
    if (stop.stop_requested()) throw Cancelled();
    const ssize_t count = ::read(source.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) unreadable();
    if (count == 0) break;
    const ByteView piece(buffer.data(), static_cast<std::size_t>(count));
    copied += count;
    if (copied > before.st_size) unreadable();
    for (ByteView rest = piece; !rest.empty();) {
      const ssize_t written = write(copy_.get(), rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) unreadable();
      rest = rest.subspan(static_cast<std::size_t>(written));
    }
    digest.add(piece);
  }
  struct stat after {};
  if (fstat(source.get(), &after) != 0 || !unchanged(before, after) || copied != before.st_size)
    unreadable();

  offer_ = {.id = randomUuid(), .name = std::move(name), .size = copied, .sha256 = digest.finish()};
}

Bytes HelperFileSnapshot::read(std::int64_t offset, std::int64_t count) const {
  const std::int64_t wanted = std::max<std::int64_t>(0, std::min(count, offer_.size - offset));
  Bytes bytes(static_cast<std::size_t>(wanted));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t piece = pread(copy_.get(), bytes.data() + got, bytes.size() - got,
                                static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (piece < 0 && errno == EINTR) continue;
    if (piece <= 0) unreadable();
    got += static_cast<std::size_t>(piece);
  }
  return bytes;
}

}  // namespace zavo
