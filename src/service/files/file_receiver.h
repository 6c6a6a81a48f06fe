// One session's uploads into the shared receive folder: at most one at a time, which holds the
// inbox from its `begin` until it is saved, refused, cancelled or timed out. Main thread.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "core/requests/file_upload.h"
#include "crypto/digest.h"
#include "service/files/file_inbox.h"

namespace zavo {

class HelperFileReceiver {
 public:
  // The inbox outlives the receiver.
  explicit HelperFileReceiver(HelperFileInbox& inbox) : inbox_(inbox) {}
  ~HelperFileReceiver() { cancel(); }
  HelperFileReceiver(const HelperFileReceiver&) = delete;
  HelperFileReceiver& operator=(const HelperFileReceiver&) = delete;

  // Every refusal drops this session's own upload, and never another session's.
  FileTransferResponse handle(const FileTransferRequest& request, Date now);

  // Ends an upload whose time ran out. Its later steps are answered `expired`.
  void expire(Date now);
  // Drops the upload, if there is one, leaving nothing behind.
  void cancel();

  bool isReceiving() const { return upload_.has_value(); }

 private:
  struct Upload {
    Uuid transferID;
    std::string name;
    std::int64_t size = 0;
    std::int64_t received = 0;
    Sha256 digest;
    HelperStagedFile staged;
    Date startedAt;
    Date lastActivity;
  };

  FileTransferResponse begin(const FileTransferRequest& request, Date now);
  FileTransferResponse chunk(const FileTransferRequest& request, Date now);
  FileTransferResponse commit(const FileTransferRequest& request, Date now);
  // The upload that `request` continues, or the failure that says why there is none.
  Upload& current(const FileTransferRequest& request, Date now);
  bool hasLapsed(const Upload& upload, Date now) const;
  void drop();

  HelperFileInbox& inbox_;
  const HelperFileInbox::Owner owner_ = HelperFileInbox::newOwner();
  std::optional<Upload> upload_;
  // So that a device that comes back too late learns why its upload is gone.
  std::optional<Uuid> expiredTransferID_;
};

}  // namespace zavo
