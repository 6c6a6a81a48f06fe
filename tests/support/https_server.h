// A small HTTPS server on loopback that serves fixed bodies by path, one request to a connection,
// on a thread of its own. Its certificate names "localhost"; clients trust it through the PEM file
// that `authority()` names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/file_descriptor.h"
#include "crypto/tls_context.h"
#include "support/temporary_folder.h"

namespace zavo {

class HttpsServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    // Sends only this much of the body, though the header announces all of it.
    std::optional<std::size_t> cutAfter;
  };

  HttpsServer();
  ~HttpsServer();

  // Any thread. A path that was never served answers 404.
  void serve(const std::string& path, Response response);
  std::size_t requestCount(const std::string& path) const;

  std::string url(const std::string& path) const;
  const std::filesystem::path& authority() const { return authority_; }

 private:
  void run();
  void answer(FileDescriptor connection);

  TemporaryFolder folder_;
  std::filesystem::path authority_;
  TLSContext context_;
  FileDescriptor listener_;
  std::uint16_t port_ = 0;

  mutable std::mutex lock_;
  std::map<std::string, Response> responses_;
  std::map<std::string, std::size_t> requests_;

  std::thread thread_;
};

}  // namespace zavo
