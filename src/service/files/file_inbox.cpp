#include "service/files/file_inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "base/log.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "crypto/random.h"

namespace zavo {
namespace {

const Logger logger("files");

// Tells whoever opens the file later that it came from another device and was not made here.
constexpr const char* quarantineAttribute = "user.com.brenquist.ZavoMacHelper.quarantine";
constexpr std::string_view quarantineValue = "received from a paired device";

constexpr std::string_view stagingSuffix = ".part";
// Far more than any folder holds copies of one name; past it the folder is taken as unusable.
constexpr int maximumNameNumber = 10'000;

[[noreturn]] void fail(FileTransferFailure failure) { throwError(failure); }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileDescriptor openFolderAt(int parent, const char* name) {
  return FileDescriptor(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Only this user may look inside, or another could read or swap a file before it is moved in.
bool isPrivateFolder(int folder) {
  struct stat status {};
  return fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 077) == 0;
}

void removeLeftovers(int staging) {
  const int listing = dup(staging);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  rewinddir(entries);
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.ends_with(stagingSuffix)) continue;
    struct stat status {};
    if (fstatat(staging, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode))
      unlinkat(staging, entry->d_name, 0);
  }
  closedir(entries);
}

// Fails with EEXIST rather than replace, also where the file system cannot rename that way.
int moveWithoutReplacing(int from, const char* fromName, int to, const char* toName) {
  if (renameat2(from, fromName, to, toName, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  if (linkat(from, fromName, to, toName, 0) != 0) return -1;
  unlinkat(from, fromName, 0);
  return 0;
}

}  // namespace

HelperFileInbox::Owner HelperFileInbox::newOwner() {
  static Owner last = 0;
  return ++last;
}

void HelperFileInbox::configure(const std::filesystem::path& folder) {
  if (isBusy()) fail(FileTransferFailure::busy);
  // The folder itself is the user's choice, so a link to it counts; inside it nothing does.
  FileDescriptor opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) fail(FileTransferFailure::destinationUnavailable);
  const std::string stagingName(stagingFolderName);
  if (mkdirat(opened.get(), stagingName.c_str(), 0700) != 0 && errno != EEXIST)
    fail(FileTransferFailure::destinationUnavailable);
  FileDescriptor staging = openFolderAt(opened.get(), stagingName.c_str());
  if (!staging || !isPrivateFolder(staging.get()))
    fail(FileTransferFailure::destinationUnavailable);
  removeLeftovers(staging.get());

  folder_ = std::move(opened);
  staging_ = std::move(staging);
  // Without a trailing separator, so that the folder's name can be told to the device.
  std::filesystem::path normal = folder.lexically_normal();
  directory_ = normal.has_filename() ? normal : normal.parent_path();
  logger.info("Receive folder set to {}", privately(folder.string()));
}

bool HelperFileInbox::claim(Owner owner) {
  if (owner_ && *owner_ != owner) return false;
  owner_ = owner;
  return true;
}

void HelperFileInbox::release(Owner owner) {
  if (owner_ == owner) owner_.reset();
}

void HelperFileInbox::checkStillInPlace() const {
  struct stat opened {
  }, named{}, staging{}, stagingNamed{};
  const std::string stagingName(stagingFolderName);
  const bool inPlace =
      fstat(folder_.get(), &opened) == 0 && stat(directory_->c_str(), &named) == 0 &&
      sameFile(opened, named) && fstat(staging_.get(), &staging) == 0 &&
      fstatat(folder_.get(), stagingName.c_str(), &stagingNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameFile(staging, stagingNamed) && isPrivateFolder(staging_.get());
  if (!inPlace) fail(FileTransferFailure::destinationUnavailable);
}

HelperStagedFile HelperFileInbox::stage() {
  if (!directory_) fail(FileTransferFailure::destinationNotSelected);
  checkStillInPlace();
  std::string name = randomUuid().text(LetterCase::upper) + std::string(stagingSuffix);
  // Never executable; the umask decides the rest, as for any file the user makes.
  FileDescriptor file(openat(staging_.get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file)
    fail(errno == ENOENT ? FileTransferFailure::destinationUnavailable
                         : FileTransferFailure::storageFailure);
  return {std::move(file), std::move(name)};
}

std::string HelperFileInbox::publish(HelperStagedFile& staged, std::string_view name) {
  struct Cleanup {
    HelperFileInbox& inbox;
    HelperStagedFile& staged;
    ~Cleanup() { inbox.discard(staged); }
  } cleanup{*this, staged};

  if (fsync(staged.file.get()) != 0) fail(FileTransferFailure::storageFailure);
  if (fsetxattr(staged.file.get(), quarantineAttribute, quarantineValue.data(),
                quarantineValue.size(), 0) != 0 &&
      errno != ENOTSUP && errno != EOPNOTSUPP)
    fail(FileTransferFailure::storageFailure);
  checkStillInPlace();

  for (int number = 0; number <= maximumNameNumber; ++number) {
    const std::string candidate = numberedName(name, number);
    if (moveWithoutReplacing(staging_.get(), staged.stagingName.c_str(), folder_.get(),
                             candidate.c_str()) != 0) {
      if (errno == EEXIST) continue;
      fail(FileTransferFailure::storageFailure);
    }
    if (fsync(folder_.get()) != 0) {
      // Reported as lost, so it must not stay: the device would send it again beside it.
      unlinkat(folder_.get(), candidate.c_str(), 0);
      fail(FileTransferFailure::storageFailure);
    }
    lastSavedName_ = candidate;
    return candidate;
  }
  fail(FileTransferFailure::storageFailure);
}

void HelperFileInbox::discard(HelperStagedFile& staged) {
  if (!staged.file) return;
  staged.file = FileDescriptor();
  // Unlinked by name in the folder it was made in; after a move the name is free, which is fine.
  if (staging_) unlinkat(staging_.get(), staged.stagingName.c_str(), 0);
}

std::string numberedName(std::string_view name, int number) {
  if (number == 0) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
  const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
  return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

}  // namespace zavo
