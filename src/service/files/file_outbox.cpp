#include "service/files/file_outbox.h"

#include "base/error.h"
#include "base/log.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"

namespace zavo {
namespace {

const Logger logger("files");

FileDownloadResponse refusal(FileDownloadFailure failure) { return {.failure = failure}; }

}  // namespace

HelperFileOutbox::HelperFileOutbox() : status_(transferMessage("未选择待发送的文件")) {}

std::optional<HelperIdentity> HelperFileOutbox::recipient() const {
  if (!held_) return std::nullopt;
  return held_->recipient;
}

std::optional<FileDownloadOffer> HelperFileOutbox::offer() const {
  if (!held_) return std::nullopt;
  return held_->snapshot.offer();
}

std::optional<Uuid> HelperFileOutbox::downloadingSession() const {
  if (!held_) return std::nullopt;
  return held_->downloader;
}

void HelperFileOutbox::select(HelperFileSnapshot snapshot, HelperIdentity recipient, Date now) {
  clear(transferMessage("已取消发送"));
  const std::string name = snapshot.offer().name;
  held_.emplace(
      Held{.snapshot = std::move(snapshot), .recipient = std::move(recipient), .offeredAt = now});
  status_ = transferMessage("等待 Zavo 确认：%@（10 分钟内有效）", {name});
}

bool HelperFileOutbox::lapsed(Date now) const {
  if (!held_) return false;
  if (held_->downloader)
    return now - held_->lastActivity >= FileTransferLimits::idleTimeout ||
           now - held_->startedAt >= FileTransferLimits::totalTimeout;
  return now - held_->offeredAt >= offerLifetime;
}

void HelperFileOutbox::expire(Date now) {
  if (!lapsed(now)) return;
  if (held_->downloader) {
    logger.notice("A download timed out at byte {}", held_->position);
    clear(transferMessage("发送超时，请重新选择文件"));
  } else {
    clear(transferMessage("Zavo 未在 10 分钟内确认，请重新选择文件"));
  }
}

void HelperFileOutbox::clear(std::string message) {
  held_.reset();
  status_ = std::move(message);
}

bool HelperFileOutbox::clearIfRecipient(const HelperIdentity& identity, std::string message) {
  if (!held_ || held_->recipient != identity) return false;
  clear(std::move(message));
  return true;
}

void HelperFileOutbox::disconnect(const Uuid& sessionID) {
  if (!held_ || held_->downloader != sessionID) return;
  giveUp(*held_, transferMessage("Zavo 已断开，%@ 仍在等待接收", {held_->snapshot.offer().name}));
}

void HelperFileOutbox::giveUp(Held& held, std::string message) {
  held.downloader.reset();
  held.position = 0;
  status_ = std::move(message);
}

FileDownloadResponse HelperFileOutbox::handle(const FileDownloadRequest& request,
                                              const HelperIdentity& peer, const Uuid& sessionID,
                                              Date now) {
  // So that a lapsed offer is simply gone, rather than answered as expired.
  expire(now);
  if (!held_ || held_->recipient != peer) {
    if (request.operation == FileDownloadOperation::inspect) return {};
    return refusal(FileDownloadFailure::unavailable);
  }
  if (request.operation != FileDownloadOperation::inspect &&
      request.offerID != held_->snapshot.offer().id)
    return refusal(FileDownloadFailure::unavailable);
  return step(*held_, request, sessionID, now);
}

bool HelperFileOutbox::servesChunkAtOnce(const FileDownloadRequest& request,
                                         const HelperIdentity& peer, const Uuid& sessionID,
                                         Date now) const {
  return request.operation == FileDownloadOperation::chunk && held_ && !lapsed(now) &&
         held_->recipient == peer && held_->downloader == sessionID &&
         request.offerID == held_->snapshot.offer().id && request.offset == held_->position &&
         held_->position < held_->snapshot.offer().size;
}

std::optional<FileDownloadResponse> HelperFileOutbox::readAhead(const FileDownloadRequest& request,
                                                                const HelperIdentity& peer,
                                                                const Uuid& sessionID,
                                                                Date now) const {
  if (!servesChunkAtOnce(request, peer, sessionID, now)) return std::nullopt;
  try {
    return FileDownloadResponse{
        .offer = held_->snapshot.offer(),
        .offset = held_->position,
        .bytes = held_->snapshot.read(held_->position, FileTransferLimits::chunkBytes)};
  } catch (const Error<FileDownloadFailure>&) {
    // `handle` reads again, and reports it.
    return std::nullopt;
  }
}

bool HelperFileOutbox::takeReadAhead(const FileDownloadRequest& request, const HelperIdentity& peer,
                                     const Uuid& sessionID, const FileDownloadResponse& readAhead,
                                     Date now) {
  // The copy does not change, so bytes read at this position of this offer are the ones a read now
  // would give.
  if (!servesChunkAtOnce(request, peer, sessionID, now) || !readAhead.bytes ||
      readAhead.offset != held_->position || readAhead.offer != held_->snapshot.offer())
    return false;
  held_->position += std::ssize(*readAhead.bytes);
  held_->lastActivity = now;
  return true;
}

FileDownloadResponse HelperFileOutbox::step(Held& held, const FileDownloadRequest& request,
                                            const Uuid& sessionID, Date now) {
  const FileDownloadOffer& offer = held.snapshot.offer();
  const bool mine = held.downloader == sessionID;
  switch (request.operation) {
    case FileDownloadOperation::inspect: return {.offer = offer};

    case FileDownloadOperation::begin:
      if (held.downloader) return refusal(FileDownloadFailure::busy);
      held.downloader = sessionID;
      held.position = 0;
      held.startedAt = held.lastActivity = now;
      status_ = transferMessage("正在发送：%@", {offer.name});
      return {.offer = offer, .offset = 0};

    case FileDownloadOperation::chunk: {
      if (!mine || request.offset != held.position || held.position >= offer.size)
        return refusal(FileDownloadFailure::invalidRequest);
      Bytes bytes;
      try {
        bytes = held.snapshot.read(held.position, FileTransferLimits::chunkBytes);
      } catch (const Error<FileDownloadFailure>& failure) {
        logger.error("The copy of an offered file could not be read");
        clear(userMessage(failure.code()));
        return refusal(failure.code());
      }
      const std::int64_t offset = held.position;
      held.position += std::ssize(bytes);
      held.lastActivity = now;
      return {.offer = offer, .offset = offset, .bytes = std::move(bytes)};
    }

    case FileDownloadOperation::complete: {
      if (!mine || held.position != offer.size ||
          (request.sha256 && request.sha256 != offer.sha256))
        return refusal(FileDownloadFailure::invalidRequest);
      FileDownloadResponse done{.offer = offer, .offset = offer.size, .completed = true};
      clear(transferMessage("已发送：%@", {offer.name}));
      return done;
    }

    case FileDownloadOperation::cancel:
      if (!mine) return refusal(FileDownloadFailure::invalidRequest);
      giveUp(held, transferMessage("Zavo 已停止接收，%@ 仍在等待接收", {offer.name}));
      return {.offer = offer};

    case FileDownloadOperation::reject:
      if (held.downloader && !mine) return refusal(FileDownloadFailure::busy);
      clear(transferMessage("Zavo 已拒绝接收：%@", {offer.name}));
      return {.completed = true};
  }
  return refusal(FileDownloadFailure::invalidRequest);
}

}  // namespace zavo
