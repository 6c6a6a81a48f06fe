// Fetches the feed and the archive over HTTPS with curl, in a process of its own: curl brings
// OpenSSL, which must not share a process with BoringSSL. Worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "base/bytes.h"
#include "base/clock.h"

namespace zavo {

struct UpdateTransfer {
  std::filesystem::path curl = "/usr/bin/curl";
  // An authority to trust besides the system's, for a test server; empty for none.
  std::filesystem::path extraAuthority;
  std::string userAgent;
  Seconds feedTimeLimit = 30s;
  Seconds archiveTimeLimit = 30min;

  // Both throw `Error<UpdateError>`, and `Cancelled` once `stop` is requested. Only https
  // addresses are fetched, redirects included.
  Bytes fetchFeed(const std::string& url, std::stop_token stop) const;
  // Writes the archive to `file`, refusing more than `length` bytes; what arrives may be shorter.
  void fetchArchive(const std::string& url, std::uint64_t length, const std::filesystem::path& file,
                    std::stop_token stop) const;
};

}  // namespace zavo
