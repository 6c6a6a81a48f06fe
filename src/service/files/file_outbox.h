// The one file that the user offers to one paired device, and its download by one session at a
// time. Owned by the application, shared by every session. Main thread.
//
// An offer lapses 10 minutes after it is made; a download that has begun lapses after 30 s without
// a step or 25 minutes in all. A session that ends gives its download up and leaves the offer.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "core/wire/identity.h"
#include "service/files/file_snapshot.h"

namespace zavo {

class HelperFileOutbox {
 public:
  static constexpr Seconds offerLifetime = 600s;

  HelperFileOutbox();

  // What the files page shows.
  const std::string& status() const { return status_; }
  std::optional<HelperIdentity> recipient() const;
  std::optional<FileDownloadOffer> offer() const;
  // The session whose download runs, by its session id.
  std::optional<Uuid> downloadingSession() const;

  // Replaces any earlier offer.
  void select(HelperFileSnapshot snapshot, HelperIdentity recipient, Date now);
  void expire(Date now);
  void clear(std::string message);
  // Whether it cleared: only an offer to exactly that identity goes.
  bool clearIfRecipient(const HelperIdentity& identity, std::string message);
  // The session has ended: its download stops, and the offer waits for the next.
  void disconnect(const Uuid& sessionID);

  // One step of `peer`, in the session `sessionID`, which authenticated it.
  FileDownloadResponse handle(const FileDownloadRequest& request, const HelperIdentity& peer,
                              const Uuid& sessionID, Date now);
  // What `handle` would answer to a chunk if nothing changed before it is called, read while the
  // request is still being checked; it changes nothing. Absent for other steps, and for a chunk
  // that `handle` would refuse.
  std::optional<FileDownloadResponse> readAhead(const FileDownloadRequest& request,
                                                const HelperIdentity& peer, const Uuid& sessionID,
                                                Date now) const;
  // Answers a chunk with what `readAhead` gave for it, when that is what `handle` would answer now:
  // the download moves on past it, and this is true. Otherwise nothing changes, and the request is
  // for `handle`.
  [[nodiscard]] bool takeReadAhead(const FileDownloadRequest& request, const HelperIdentity& peer,
                                   const Uuid& sessionID, const FileDownloadResponse& readAhead,
                                   Date now);

 private:
  struct Held {
    HelperFileSnapshot snapshot;
    HelperIdentity recipient;
    Date offeredAt;
    std::optional<Uuid> downloader;
    std::int64_t position = 0;
    Date startedAt;
    Date lastActivity;
  };

  FileDownloadResponse step(Held& held, const FileDownloadRequest& request, const Uuid& sessionID,
                            Date now);
  // Whether `handle` would read the chunk that `request` asks for, with nothing to expire first.
  bool servesChunkAtOnce(const FileDownloadRequest& request, const HelperIdentity& peer,
                         const Uuid& sessionID, Date now) const;
  void giveUp(Held& held, std::string message);
  bool lapsed(Date now) const;

  std::string status_;
  std::optional<Held> held_;
};

}  // namespace zavo
