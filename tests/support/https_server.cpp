#include "support/https_server.h"

#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "base/error.h"
#include "crypto/certificate.h"
#include "crypto/tls_context.h"

namespace zavo {
namespace {

constexpr std::size_t largestRequest = 16 * 1024;

void writePEM(const std::filesystem::path& file, const Certificate& certificate) {
  FILE* stream = std::fopen(file.c_str(), "we");
  if (!stream) throw std::runtime_error("cannot write the authority");
  const bool written = PEM_write_X509(stream, certificate.native()) == 1;
  std::fclose(stream);
  if (!written) throw std::runtime_error("cannot write the authority");
}

std::string statusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
}

}  // namespace

HttpsServer::HttpsServer() {
  const auto key = P256PrivateKey::generate();
  const auto now =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto certificate = Certificate::selfSigned(
      "localhost", {now - std::chrono::hours(1), now + std::chrono::hours(1)}, key);
  authority_ = folder_ / "authority.pem";
  writePEM(authority_, certificate);
  context_ = makeServerTLSContext(certificate, key);

  listener_ =
      FileDescriptor(checkSystemCall("socket", socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  checkSystemCall("bind",
                  bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
  checkSystemCall("listen", listen(listener_.get(), 16));
  socklen_t length = sizeof address;
  getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

HttpsServer::~HttpsServer() {
  // Wakes the thread from accept.
  shutdown(listener_.get(), SHUT_RDWR);
  thread_.join();
}

void HttpsServer::serve(const std::string& path, Response response) {
  const std::lock_guard guard(lock_);
  responses_[path] = std::move(response);
}

std::size_t HttpsServer::requestCount(const std::string& path) const {
  const std::lock_guard guard(lock_);
  const auto found = requests_.find(path);
  return found == requests_.end() ? 0 : found->second;
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

void HttpsServer::run() {
  for (;;) {
    FileDescriptor connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;
    // A client that stalls must not hold the server up for longer than this.
    const timeval patience{.tv_sec = 5, .tv_usec = 0};
    setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    answer(std::move(connection));
  }
}

void HttpsServer::answer(FileDescriptor connection) {
  const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context_.get()), SSL_free);
  SSL_set_fd(tls.get(), connection.get());
  if (SSL_accept(tls.get()) != 1) return;

  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < largestRequest) {
    const int count = SSL_read(tls.get(), buffer, sizeof buffer);
    if (count <= 0) return;
    request.append(buffer, static_cast<std::size_t>(count));
  }
  // "GET /path HTTP/1.1"
  const std::size_t start = request.find(' ') + 1, end = request.find(' ', start);
  const std::string path = request.substr(start, end - start);

  Response response{.status = 404};
  {
    const std::lock_guard guard(lock_);
    ++requests_[path];
    if (const auto found = responses_.find(path); found != responses_.end())
      response = found->second;
  }
  std::string reply = statusLine(response.status) +
                      "Content-Length: " + std::to_string(response.body.size()) +
                      "\r\nConnection: close\r\n\r\n" +
                      response.body.substr(0, response.cutAfter.value_or(response.body.size()));
  for (std::string_view rest = reply; !rest.empty();) {
    const int count = SSL_write(tls.get(), rest.data(),
                                static_cast<int>(std::min<std::size_t>(rest.size(), 1 << 20)));
    if (count <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(count));
  }
  // A cut response ends without a close alert, as a dropped connection would.
  if (!response.cutAfter) SSL_shutdown(tls.get());
}

}  // namespace zavo
