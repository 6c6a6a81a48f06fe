// The canvas agent's input: standard input a line at a time, and the signals that stop the agent,
// which end a wait for the next line so that the agent can take its canvas away before it goes.
// Main thread.
#pragma once

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "base/file_descriptor.h"

namespace zavo {

// SIGTERM, SIGINT and SIGHUP, caught, and rung as a byte on a pipe. One at most lives.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal has come.
  int descriptor() const { return readEnd_.get(); }
  // The signal that came first, if any has.
  std::optional<int> received() const;

  // Ends the process by the signal, as it would have ended had it not been caught.
  [[noreturn]] static void endBy(int signal);

 private:
  static void ring(int signal);

  static inline volatile std::sig_atomic_t first_ = 0;
  static inline int bell_ = -1;
  FileDescriptor readEnd_;
  FileDescriptor writeEnd_;
};

class AgentLines {
 public:
  // With its newline; the client never sends more.
  static constexpr std::size_t room = 4'096;

  explicit AgentLines(const StopSignals& signals) : signals_(signals) {}

  // Longer than `room` allows, holding a NUL, or the last before the end without its newline.
  struct Malformed {};
  struct Ended {};
  struct Stopped {
    int signal;
  };
  using Next = std::variant<std::string, Malformed, Ended, Stopped>;

  // The next line with its newline, or why there is none. A stop signal comes before any line.
  Next next();

 private:
  const StopSignals& signals_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace zavo
