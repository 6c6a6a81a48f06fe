#include "service/files/file_receiver.h"

#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "base/log.h"
#include "core/requests/file_transfer.h"
#include "crypto/digest.h"

namespace zavo {
namespace {

const Logger logger("files");

[[noreturn]] void fail(FileTransferFailure failure) { throwError(failure); }

bool writeAll(int file, ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

FileTransferResponse HelperFileReceiver::handle(const FileTransferRequest& request, Date now) {
  try {
    switch (request.operation) {
      case FileTransferOperation::begin: return begin(request, now);
      case FileTransferOperation::chunk: return chunk(request, now);
      case FileTransferOperation::commit: return commit(request, now);
      case FileTransferOperation::cancel:
        if (request.name || request.size || request.offset || request.bytes || request.sha256)
          fail(FileTransferFailure::invalidFile);
        current(request, now);
        drop();
        return {.transferID = request.transferID};
    }
    fail(FileTransferFailure::invalidFile);
  } catch (const Error<FileTransferFailure>& refusal) {
    drop();
    logger.notice("Upload step {} refused: {}", rawValue(request.operation),
                  rawValue(refusal.code()));
    return {.transferID = request.transferID, .failure = refusal.code()};
  }
}

FileTransferResponse HelperFileReceiver::begin(const FileTransferRequest& request, Date now) {
  if (!request.name || !request.size || request.offset || request.bytes || request.sha256 ||
      !FileTransferLimits::validName(*request.name, FileTransferLimits::maximumNameBytes) ||
      *request.size < 0)
    fail(FileTransferFailure::invalidFile);
  if (*request.size > FileTransferLimits::maximumBytes) fail(FileTransferFailure::tooLarge);
  // Also for the same transfer again: a second begin would restart what the device thinks runs.
  if (upload_) fail(FileTransferFailure::busy);
  if (!inbox_.directory()) fail(FileTransferFailure::destinationNotSelected);
  if (!inbox_.claim(owner_)) fail(FileTransferFailure::busy);

  upload_.emplace(Upload{.transferID = request.transferID,
                         .name = *request.name,
                         .size = *request.size,
                         .staged = inbox_.stage(),
                         .startedAt = now,
                         .lastActivity = now});
  return {.transferID = request.transferID};
}

FileTransferResponse HelperFileReceiver::chunk(const FileTransferRequest& request, Date now) {
  if (request.name || request.size) fail(FileTransferFailure::invalidFile);
  Upload& upload = current(request, now);
  const auto length = request.bytes ? std::ssize(*request.bytes) : 0;
  if (request.offset != upload.received || length == 0 || length > FileTransferLimits::chunkBytes ||
      length > upload.size - upload.received || request.sha256)
    fail(FileTransferFailure::invalidOffset);
  if (!writeAll(upload.staged.file.get(), *request.bytes))
    fail(FileTransferFailure::storageFailure);
  upload.digest.add(*request.bytes);
  upload.received += length;
  upload.lastActivity = now;
  return {.transferID = request.transferID, .receivedBytes = upload.received};
}

FileTransferResponse HelperFileReceiver::commit(const FileTransferRequest& request, Date now) {
  if (request.name || request.size) fail(FileTransferFailure::invalidFile);
  Upload& upload = current(request, now);
  if (!request.sha256 || std::ssize(*request.sha256) != sha256ByteCount || request.offset ||
      request.bytes || upload.received != upload.size)
    fail(FileTransferFailure::integrityMismatch);
  Bytes digest = upload.digest.finish();
  if (digest != *request.sha256) fail(FileTransferFailure::integrityMismatch);

  std::string savedName = inbox_.publish(upload.staged, upload.name);
  const std::int64_t size = upload.size;
  drop();
  logger.info("Saved an upload of {} bytes as {}", size, privately(savedName));
  return {.transferID = request.transferID,
          .receivedBytes = size,
          .savedName = std::move(savedName),
          .destinationName = inbox_.directory()->filename().string(),
          .sha256 = std::move(digest)};
}

HelperFileReceiver::Upload& HelperFileReceiver::current(const FileTransferRequest& request,
                                                        Date now) {
  if (upload_ && upload_->transferID == request.transferID) {
    if (!hasLapsed(*upload_, now)) return *upload_;
    expiredTransferID_ = request.transferID;
    fail(FileTransferFailure::expired);
  }
  if (expiredTransferID_ == request.transferID) fail(FileTransferFailure::expired);
  fail(FileTransferFailure::noTransfer);
}

bool HelperFileReceiver::hasLapsed(const Upload& upload, Date now) const {
  return now - upload.lastActivity >= FileTransferLimits::idleTimeout ||
         now - upload.startedAt >= FileTransferLimits::totalTimeout;
}

void HelperFileReceiver::expire(Date now) {
  if (!upload_ || !hasLapsed(*upload_, now)) return;
  expiredTransferID_ = upload_->transferID;
  logger.notice("An upload timed out after {} of {} bytes", upload_->received, upload_->size);
  drop();
}

void HelperFileReceiver::cancel() { drop(); }

void HelperFileReceiver::drop() {
  if (upload_) inbox_.discard(upload_->staged);
  upload_.reset();
  inbox_.release(owner_);
}

}  // namespace zavo
