#include "programs/agent_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zavo {

StopSignals::StopSignals() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category());
  readEnd_ = FileDescriptor(ends[0]);
  writeEnd_ = FileDescriptor(ends[1]);
  bell_ = writeEnd_.get();
  struct sigaction action {};
  action.sa_handler = ring;
  // The library's waits go on undisturbed; the pipe tells the rest.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

std::optional<int> StopSignals::received() const {
  const int signal = first_;
  return signal == 0 ? std::nullopt : std::optional(signal);
}

void StopSignals::endBy(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  std::_Exit(128 + signal);
}

void StopSignals::ring(int signal) {
  const int saved = errno;
  if (first_ == 0) first_ = signal;
  const char byte = 0;
  // A full pipe has a byte waiting already, which is all that the reader needs.
  [[maybe_unused]] const ssize_t rung = ::write(bell_, &byte, 1);
  errno = saved;
}

AgentLines::Next AgentLines::next() {
  for (;;) {
    if (const auto signal = signals_.received()) return Stopped{*signal};
    if (const auto end = std::ranges::find(pending_, '\n'); end != pending_.end()) {
      std::string line(pending_.begin(), end + 1);
      pending_.erase(pending_.begin(), end + 1);
      // What a C buffer of `room` bytes would refuse: a longer line, or one cut short by a NUL.
      if (line.size() >= room || line.find('\0') != std::string::npos) return Malformed{};
      return line;
    }
    if (pending_.size() >= room - 1) return Malformed{};
    if (ended_) return pending_.empty() ? Next(Ended{}) : Next(Malformed{});

    pollfd waits[] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                      {.fd = signals_.descriptor(), .events = POLLIN, .revents = 0}};
    if (poll(waits, 2, -1) < 0) {
      // Input that cannot be waited for counts as ended.
      if (errno != EINTR) ended_ = true;
      continue;
    }
    if (waits[0].revents == 0) continue;
    char chunk[room];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      ended_ = true;
      continue;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace zavo
