#include "base/child_process.h"

#include "base/error.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <system_error>
#include <utility>

extern char** environ;

namespace zavo {
namespace {

struct Pipe {
  FileDescriptor reading;
  FileDescriptor writing;
};

Pipe makePipe() {
  int ends[2];
  checkSystemCall("pipe2", pipe2(ends, O_CLOEXEC));
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

std::vector<std::string> environmentWith(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string_view::npos)
      variables.insert_or_assign(std::string(text.substr(0, equals)),
                                 std::string(text.substr(equals + 1)));
  }
  for (const auto& [name, value] : changes) variables.insert_or_assign(name, value);
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Milliseconds for poll(2), rounded up so that a wait never ends just before its deadline.
int millisecondsUntil(Uptime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - currentUptime());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Whether the descriptor is ready before the deadline. Signals that interrupt the wait are waited
// through.
bool awaitReadable(int descriptor, Uptime deadline) {
  for (;;) {
    pollfd watched{.fd = descriptor, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, millisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0 && currentUptime() >= deadline) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A write to a pipe whose reader has gone raises SIGPIPE in the writing thread. Blocked here, it
// stays pending, and is taken back unless it was pending before.
bool writeWithoutBrokenPipeSignal(int descriptor, ByteView bytes) {
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  sigset_t previousMask;
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &previousMask);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

  bool written = true;
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
      break;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  if (!written && errno == EPIPE && !alreadyPending) {
    const timespec noWait{};
    sigtimedwait(&brokenPipe, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return written;
}

// What the child's descriptors become, for one start.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts the child with no signal blocked and every one at its default, SIGPIPE included. Throws
// `ChildLaunchError`.
pid_t spawn(const ChildProcess::Launch& launch, FileActions& actions, short flags) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(
      &attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

  std::vector<std::string> arguments{launch.program};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> environment = environmentWith(launch.environment);
  pid_t pid = -1;
  const int failure = posix_spawn(&pid, launch.program.c_str(), actions.get(), &attributes,
                                  pointersTo(arguments).data(), pointersTo(environment).data());
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) throw ChildLaunchError(failure);
  return pid;
}

}  // namespace

pid_t startDetachedChild(const ChildProcess::Launch& launch) {
  FileActions actions;
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  return spawn(launch, actions, POSIX_SPAWN_SETSID);
}

ChildProcess ChildProcess::start(const Launch& launch) {
  Pipe input = makePipe();
  Pipe output = makePipe();

  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), input.reading.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), output.writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  const pid_t pid = spawn(launch, actions, 0);

  // The child is not reaped yet, so its number cannot have been reused.
  FileDescriptor pidDescriptor(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidDescriptor) {
    const int code = errno;
    ::kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(code, std::generic_category(), "pidfd_open");
  }
  return ChildProcess(pid, std::move(pidDescriptor), std::move(input.writing),
                      std::move(output.reading));
}

ChildProcess::ChildProcess(pid_t pid, FileDescriptor pidDescriptor, FileDescriptor input,
                           FileDescriptor output)
    : pid_(pid),
      pidDescriptor_(std::move(pidDescriptor)),
      input_(std::move(input)),
      output_(std::move(output)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidDescriptor_(std::move(other.pidDescriptor_)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      exit_(std::exchange(other.exit_, std::nullopt)) {}

ChildProcess::~ChildProcess() {
  if (pid_ < 0 || exit_) return;
  ::kill(pid_, SIGKILL);
  reap(true);
}

bool ChildProcess::reap(bool block) {
  if (exit_) return true;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result != pid_) return false;
  exit_ = WIFEXITED(status) ? ChildExit{.status = WEXITSTATUS(status), .signal = std::nullopt}
                            : ChildExit{.status = std::nullopt, .signal = WTERMSIG(status)};
  return true;
}

bool ChildProcess::running() { return !reap(false); }

bool ChildProcess::write(ByteView bytes) {
  return input_ && writeWithoutBrokenPipeSignal(input_.get(), bytes);
}

ChildProcess::ReadResult ChildProcess::read(Bytes& into, std::size_t limit, Uptime deadline) {
  if (!output_) return ReadResult::ended;
  if (!awaitReadable(output_.get(), deadline)) return ReadResult::timedOut;
  const std::size_t start = into.size();
  into.resize(start + limit);
  ssize_t count;
  do {
    count = ::read(output_.get(), into.data() + start, limit);
  } while (count < 0 && errno == EINTR);
  into.resize(start + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
  if (count > 0) return ReadResult::data;
  output_ = FileDescriptor();
  return ReadResult::ended;
}

std::optional<ChildExit> ChildProcess::waitUntil(Uptime deadline) {
  while (!reap(false)) {
    if (!awaitReadable(pidDescriptor_.get(), deadline) && currentUptime() >= deadline) break;
  }
  return exit_;
}

ChildExit ChildProcess::stop(Seconds grace, Seconds terminateGrace) {
  closeInput();
  if (waitUntil(currentUptime() + grace)) return *exit_;
  ::kill(pid_, SIGTERM);
  if (waitUntil(currentUptime() + terminateGrace)) return *exit_;
  ::kill(pid_, SIGKILL);
  reap(true);
  return *exit_;
}

ChildRun runChild(const ChildProcess::Launch& launch, const ChildRunLimits& limits,
                  std::stop_token stop, const std::function<void(pid_t)>& started) {
  static constexpr std::size_t readSize = 65'536;
  // How often a run that its owner may stop looks whether it is still wanted.
  static constexpr Seconds stopLatency = 0.1s;

  ChildProcess child = ChildProcess::start(launch);
  child.closeInput();
  if (started) started(child.pid());
  const Uptime deadline = currentUptime() + limits.timeLimit;
  const auto nextWake = [&] {
    return stop.stop_possible() ? std::min(deadline, currentUptime() + stopLatency) : deadline;
  };

  ChildRun run;
  const auto endEarly = [&] {
    run.exit = child.stop(0s, limits.terminateGrace);
    if (stop.stop_requested()) throw Cancelled();
    if (run.output.size() > limits.outputLimit) run.output.resize(limits.outputLimit);
    return run;
  };
  for (;;) {
    run.overflowed = run.output.size() > limits.outputLimit;
    run.timedOut = currentUptime() >= deadline;
    if (stop.stop_requested() || run.timedOut || run.overflowed) return endEarly();
    const std::size_t room = limits.outputLimit + 1 - run.output.size();
    if (child.read(run.output, std::min(room, readSize), nextWake()) ==
        ChildProcess::ReadResult::ended)
      break;
  }
  // Its output has ended, so it is about to exit; the same limits hold while it does.
  while (!(run.exit = child.waitUntil(nextWake()))) {
    run.timedOut = currentUptime() >= deadline;
    if (stop.stop_requested() || run.timedOut) return endEarly();
  }
  return run;
}

}  // namespace zavo
