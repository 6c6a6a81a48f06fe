// The one way this program runs another: a child with pipes on its standard input and output, its
// standard error on /dev/null and no other descriptor of ours, which is always reaped.
//
// Writing to a child that has gone is an error value, never a signal, whatever the process does
// with SIGPIPE. One owner at a time, on any one thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/file_descriptor.h"

namespace zavo {

enum class ChildProcessError { launchFailed };

// `launchFailed`, with the system's reason: an `errno` value.
class ChildLaunchError : public Error<ChildProcessError> {
 public:
  explicit ChildLaunchError(int systemError)
      : Error(ChildProcessError::launchFailed), systemError_(systemError) {}
  int systemError() const { return systemError_; }

 private:
  int systemError_;
};

// How a child ended: its exit status, or the signal that ended it.
struct ChildExit {
  std::optional<int> status;
  std::optional<int> signal;

  bool succeeded() const { return status == 0; }
  bool operator==(const ChildExit&) const = default;
};

class ChildProcess {
 public:
  struct Launch {
    // An absolute path: nothing is looked up in PATH.
    std::string program;
    std::vector<std::string> arguments;
    // Added to, or replacing in, this process's environment.
    std::vector<std::pair<std::string, std::string>> environment;
  };

  // Throws `ChildLaunchError` when the program cannot be started, and std::system_error when this
  // process has no descriptors left.
  static ChildProcess start(const Launch& launch);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) = delete;
  // A child still running is killed and reaped.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running();
  // Once it has ended.
  std::optional<ChildExit> exit() const { return exit_; }

  // Writes all of `bytes`, waiting as long as the child takes. False when the child has closed its
  // input or its input was closed here.
  [[nodiscard]] bool write(ByteView bytes);
  // The child then reads the end of its input.
  void closeInput() { input_ = FileDescriptor(); }

  // Readable once the child writes or closes its output, for whoever waits for that among other
  // things; reading it belongs to `read`. -1 once the output has ended.
  int outputDescriptor() const { return output_.get(); }

  enum class ReadResult { data, ended, timedOut };
  // Appends what the child writes, at most `limit` bytes at a time, waiting until `deadline`.
  ReadResult read(Bytes& into, std::size_t limit, Uptime deadline);

  // Waits until the child ends or the deadline passes.
  std::optional<ChildExit> waitUntil(Uptime deadline);

  // Ends the child however it behaves: closes its input, gives it `grace` to exit by itself, then
  // asks it to terminate, gives it `terminateGrace`, and kills it. Returns once it is reaped.
  ChildExit stop(Seconds grace, Seconds terminateGrace);

 private:
  ChildProcess(pid_t pid, FileDescriptor pidDescriptor, FileDescriptor input,
               FileDescriptor output);

  bool reap(bool block);

  pid_t pid_ = -1;
  FileDescriptor pidDescriptor_;
  FileDescriptor input_;
  FileDescriptor output_;
  std::optional<ChildExit> exit_;
};

// One run to its end, with its input closed at once. At most `outputLimit` bytes of output are
// kept; a child that writes more or runs past `timeLimit` is stopped, and the run says which.
// Starts a program that is to outlive this process, in a session of its own, with this process's
// standard streams and nothing else of it. Nothing here waits for it: one that ends first stays
// unreaped until this process ends. Throws `ChildLaunchError`.
pid_t startDetachedChild(const ChildProcess::Launch& launch);

struct ChildRun {
  std::optional<ChildExit> exit;
  Bytes output;
  bool timedOut = false;
  bool overflowed = false;

  bool succeeded() const { return exit && exit->succeeded() && !timedOut && !overflowed; }
};

struct ChildRunLimits {
  Seconds timeLimit;
  std::size_t outputLimit;
  // How long a child that overran, or that is no longer wanted, is given to end after it was asked
  // to. Nothing it writes after the request is read.
  Seconds terminateGrace = 0.05s;
};

// Throws what `ChildProcess::start` throws. Once `stop` is requested the child is ended and the
// run throws `Cancelled`, so that a program that is closing is not held up by a tool such as curl
// or tar. `started` learns the child's process id.
ChildRun runChild(const ChildProcess::Launch& launch, const ChildRunLimits& limits,
                  std::stop_token stop = {}, const std::function<void(pid_t)>& started = {});

}  // namespace zavo
