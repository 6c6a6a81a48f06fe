#include "platform/linux/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/child_process.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"

namespace zavo {
namespace {

const Logger log("single-instance");

// How long a later copy waits for the running one to confirm.
constexpr std::chrono::milliseconds answerPatience = 2s;
// Binding and connecting can both lose a race against a copy that starts or ends at that moment.
constexpr int raceAttempts = 50;
constexpr char confirmation = '!';
// How often a copy that takes over looks whether the name has been let go.
constexpr auto takeOverInterval = 20ms;

struct AbstractAddress {
  sockaddr_un native{.sun_family = AF_UNIX, .sun_path = {}};
  socklen_t length = 0;

  explicit AbstractAddress(std::string_view name) {
    // The first byte of the path stays 0, which puts the name outside the file system.
    const std::size_t size = std::min(name.size(), sizeof native.sun_path - 1);
    std::memcpy(native.sun_path + 1, name.data(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&native); }
};

FileDescriptor unixSocket() {
  return FileDescriptor(
      checkSystemCall("socket", socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
}

// An abstract name can be taken by anyone on the machine, so each side checks the other's user.
bool isOwnUser(const FileDescriptor& socket) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
         peer.uid == geteuid();
}

enum class Knock { answered, nobodyListens };

Knock knock(const AbstractAddress& address) {
  const FileDescriptor socket = unixSocket();
  if (connect(socket.get(), address.get(), address.length) != 0) {
    // Refused: the name is free again, or its owner has not begun to listen yet.
    if (errno == ECONNREFUSED || errno == ENOENT) return Knock::nobodyListens;
    if (errno == EAGAIN) throwError(SingleInstanceError::noAnswer);
    throw std::system_error(errno, std::generic_category(), "connect");
  }
  if (!isOwnUser(socket)) throwError(SingleInstanceError::foreignOwner);
  pollfd answer{.fd = socket.get(), .events = POLLIN};
  char byte = 0;
  if (poll(&answer, 1, static_cast<int>(answerPatience.count())) != 1 ||
      read(socket.get(), &byte, 1) != 1 || byte != confirmation)
    throwError(SingleInstanceError::noAnswer);
  return Knock::answered;
}

}  // namespace

struct SingleInstance::Listener {
  FileDescriptor socket;
  std::function<void()> reopen;
  MainQueue::Subscription watch;

  void acceptAll() {
    for (;;) {
      const FileDescriptor caller(accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!caller) return;
      if (!isOwnUser(caller)) {
        log.error("Ignored a start request from another user");
        continue;
      }
      // One byte always fits into a fresh socket's buffer, so this cannot block or fall short.
      (void)!write(caller.get(), &confirmation, 1);
      log.notice("Another start asked for the window");
      reopen();
    }
  }
};

std::string SingleInstance::nameFor(std::string_view application) {
  const char* display = std::getenv("DISPLAY");
  return fmt::format("{}/uid-{}/display-{}", application, geteuid(), display ? display : "");
}

std::optional<SingleInstance> SingleInstance::bindTo(MainQueue& queue, const std::string& name,
                                                     std::function<void()>& reopen) {
  const AbstractAddress address(name);
  FileDescriptor socket = unixSocket();
  if (bind(socket.get(), address.get(), address.length) != 0) {
    if (errno != EADDRINUSE) throw std::system_error(errno, std::generic_category(), "bind");
    return std::nullopt;
  }
  checkSystemCall("listen", listen(socket.get(), 16));
  auto listener = std::make_unique<Listener>(std::move(socket), std::move(reopen));
  listener->watch = queue.watch(listener->socket.get(), MainQueue::Readiness::readable,
                                [owner = listener.get()] { owner->acceptAll(); });
  return SingleInstance(std::move(listener));
}

std::optional<SingleInstance> SingleInstance::claim(MainQueue& queue, const std::string& name,
                                                    std::function<void()> reopen) {
  const AbstractAddress address(name);
  for (int attempt = 0; attempt < raceAttempts; ++attempt) {
    if (auto held = bindTo(queue, name, reopen)) return held;
    if (knock(address) == Knock::answered) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  throwError(SingleInstanceError::noAnswer);
}

std::optional<SingleInstance> SingleInstance::takeOver(MainQueue& queue, const std::string& name,
                                                       std::function<void()> reopen,
                                                       std::chrono::milliseconds patience,
                                                       const std::function<bool()>& stopRequested) {
  // Knocking would only bring the leaving copy's window up again.
  const Uptime deadline = currentUptime() + patience;
  for (bool first = true; currentUptime() < deadline; first = false) {
    if (auto held = bindTo(queue, name, reopen)) return held;
    if (first) log.notice("Waiting for the copy that is leaving to let the name go");
    if (stopRequested()) return std::nullopt;
    std::this_thread::sleep_for(takeOverInterval);
  }
  log.notice("The copy that held the name stays");
  return claim(queue, name, std::move(reopen));
}

void SingleInstance::startSuccessor(const std::filesystem::path& program) {
  const pid_t process = startDetachedChild(
      {.program = program.string(), .arguments = {std::string(takeOverArgument)}});
  log.notice("Started the copy that takes over, process {}", process);
}

SingleInstance::SingleInstance(std::unique_ptr<Listener> listener)
    : listener_(std::move(listener)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

}  // namespace zavo
