#include "platform/linux/update_staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "base/child_process.h"
#include "base/error.h"
#include "base/log.h"
#include "crypto/digest.h"
#include "platform/software_update.h"

namespace zavo {
namespace {

const Logger log("update");

constexpr Seconds unpackTimeLimit = 5min;
constexpr std::size_t readPiece = 1 << 20;

[[noreturn]] void fail(int code, std::string reason) {
  throwError(UpdateError{std::string(UpdateError::updateErrorDomain), code, std::move(reason)});
}

std::string stagingPrefix(const std::filesystem::path& installed) {
  return "." + installed.filename().string() + "-update-";
}

bool isWritableFolder(const std::filesystem::path& folder) {
  return std::filesystem::is_directory(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

UpdateStaging::UpdateStaging(std::filesystem::path installedFolder)
    : installed_(std::move(installedFolder)) {
  const std::filesystem::path parent = installed_.parent_path();
  if (!isWritableFolder(installed_) || !isWritableFolder(parent))
    fail(UpdateError::locationNotWritable, "the programs' folder cannot be replaced");
  std::string pattern = parent / (stagingPrefix(installed_) + "XXXXXX");
  if (!mkdtemp(pattern.data()))
    fail(UpdateError::locationNotWritable, std::string("no staging folder: ") + strerror(errno));
  root_ = pattern;
}

void UpdateStaging::removeLeftovers(const std::filesystem::path& installedFolder) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(installedFolder.parent_path(), error)) {
    if (!entry.path().filename().string().starts_with(stagingPrefix(installedFolder))) continue;
    log.notice("Removing what an interrupted update left: {}", entry.path().filename().string());
    std::filesystem::remove_all(entry.path(), error);
  }
}

UpdateStaging::~UpdateStaging() {
  std::error_code error;
  std::filesystem::remove_all(root_, error);
  if (error) log.error("Cannot remove the staging folder: {}", error.message());
}

void UpdateStaging::checkArchive(std::uint64_t length, ByteView sha256) const {
  std::ifstream file(archive(), std::ios::binary);
  Sha256 digest;
  std::uint64_t size = 0;
  Bytes piece(readPiece);
  while (file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(readPiece)),
         file.gcount() > 0) {
    const auto count = static_cast<std::size_t>(file.gcount());
    digest.add(ByteView(piece).first(count));
    size += count;
  }
  if (!file.eof()) fail(UpdateError::downloadFailed, "the archive cannot be read");
  if (size != length)
    fail(UpdateError::downloadFailed,
         "the archive has " + std::to_string(size) + " of " + std::to_string(length) + " bytes");
  if (!constantTimeEqual(digest.finish(), sha256))
    fail(UpdateError::badSignature, "the archive is not the one that was signed");
}

void UpdateStaging::unpack(const std::filesystem::path& tar, const std::string& executable,
                           std::stop_token stop) const {
  std::filesystem::create_directory(unpacked());
  const ChildRun run = mapErrors(
      UpdateError{std::string(UpdateError::updateErrorDomain), UpdateError::installFailed,
                  "tar cannot start"},
      [&] {
        return runChild(
            {.program = tar.string(),
             .arguments = {"--extract", "--no-same-owner", "--no-same-permissions",
                           "--file=" + archive().string(), "--directory=" + unpacked().string()}},
            {.timeLimit = unpackTimeLimit, .outputLimit = 0}, stop);
      });
  if (!run.succeeded()) fail(UpdateError::installFailed, "the archive cannot be unpacked");
  const std::filesystem::path program = unpacked() / executable;
  if (!std::filesystem::is_regular_file(program) || access(program.c_str(), X_OK) != 0)
    fail(UpdateError::installFailed, "the archive lacks " + executable);
}

void UpdateStaging::swap() {
  // Both names stay valid throughout: whoever starts the program meanwhile gets one whole copy.
  if (renameat2(AT_FDCWD, unpacked().c_str(), AT_FDCWD, installed_.c_str(), RENAME_EXCHANGE) != 0)
    fail(UpdateError::installFailed, std::string("the swap failed: ") + strerror(errno));
}

}  // namespace zavo
