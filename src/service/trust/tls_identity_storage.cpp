#include "service/trust/tls_identity_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "base/file_descriptor.h"

namespace zavo {
namespace {

using enum HelperControlTLSIdentityError;

// Whatever goes wrong here shows when the folder is opened.
void createPrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path reached;
  for (const auto& step : folder) mkdir((reached /= step).c_str(), S_IRWXU);
}

// The status of an open file that the user owns and that grants none of the `forbidden` rights.
struct stat requirePrivate(const FileDescriptor& file, mode_t forbidden) {
  struct stat status {};
  if (!file || fstat(file.get(), &status) < 0 || status.st_uid != geteuid() ||
      (status.st_mode & forbidden))
    throwError(storageUnavailable);
  return status;
}

// Held until the descriptor is closed. A lock that somebody else could swap for another file would
// exclude nobody, hence the checks.
FileDescriptor takeLock(const std::filesystem::path& path) {
  createPrivateFolders(path.parent_path());
  const FileDescriptor folder(
      open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  requirePrivate(folder, S_IWGRP | S_IWOTH);

  FileDescriptor lock(openat(folder.get(), path.filename().c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  const struct stat status = requirePrivate(lock, S_IRWXG | S_IRWXO);
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || flock(lock.get(), LOCK_EX | LOCK_NB) < 0)
    throwError(storageUnavailable);
  return lock;
}

}  // namespace

void HelperControlTLSIdentityStorage::replace(ByteView, const Bytes&) {
  throwError(storageUnavailable);
}

std::optional<Bytes> HelperKeychainControlTLSIdentityStorage::load() {
  return mapErrors(storageUnavailable, [&] { return keychain_.read(item_); });
}

void HelperKeychainControlTLSIdentityStorage::save(ByteView record) {
  mapErrors(storageUnavailable, [&] { keychain_.add(item_, record); });
}

void HelperKeychainControlTLSIdentityStorage::replace(ByteView record, const Bytes& expected) {
  const FileDescriptor lock = takeLock(renewalLockURL_);
  if (load() != expected) throwError(identityChanged);
  const bool updated =
      mapErrors(storageUnavailable, [&] { return keychain_.update(item_, record); });
  if (!updated || load() != toBytes(record)) throwError(storageUnavailable);
}

}  // namespace zavo
