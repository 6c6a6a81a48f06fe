// Runs the built command-line programs as the application would, except that their standard error
// goes to a file, so that a test can see that they never write to it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.h"

namespace zavo::test {

inline std::filesystem::path builtProgram(const char* name) {
  return std::filesystem::path(BUILT_PROGRAMS) / name;
}

class BuiltProgram {
 public:
  BuiltProgram(const char* name, std::vector<std::string> arguments = {},
               std::vector<std::pair<std::string, std::string>> environment = {})
      : errors_(std::filesystem::temp_directory_path() /
                ("errors-" + std::to_string(getpid()) + "-" + std::to_string(++count_))) {
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>\"$ZAVO_ERRORS\"",
                                   builtProgram(name).string()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    environment.emplace_back("ZAVO_ERRORS", errors_.string());
    process_.emplace(ChildProcess::start(
        {.program = "/bin/sh", .arguments = shell, .environment = environment}));
  }
  ~BuiltProgram() {
    process_.reset();
    std::filesystem::remove(errors_);
  }

  ChildProcess& process() { return *process_; }

  // Sends one line and returns the next line of the answer, or nothing when the output ends first.
  std::optional<std::string> ask(std::string_view line) {
    if (!process_->write(asBytes(line))) return std::nullopt;
    return nextLine();
  }
  std::optional<std::string> nextLine() {
    for (;;) {
      if (const auto end = std::ranges::find(pending_, '\n'); end != pending_.end()) {
        std::string line(pending_.begin(), end);
        pending_.erase(pending_.begin(), end + 1);
        return line;
      }
      if (process_->read(pending_, 4'096, currentUptime() + 30s) != ChildProcess::ReadResult::data)
        return std::nullopt;
    }
  }
  // Everything it writes until it ends.
  std::string rest() {
    while (process_->read(pending_, 4'096, currentUptime() + 30s) ==
           ChildProcess::ReadResult::data) {
    }
    return std::string(pending_.begin(), pending_.end());
  }
  // Its exit status, once it has ended by itself.
  std::optional<int> status() {
    const auto exit = process_->waitUntil(currentUptime() + 30s);
    return exit ? exit->status : std::nullopt;
  }
  std::string errors() const {
    std::ifstream file(errors_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path errors_;
  std::optional<ChildProcess> process_;
  Bytes pending_;
};

struct Finished {
  int status;
  std::string output;
  std::string errors;
};

inline Finished runToEnd(const char* name, std::vector<std::string> arguments = {},
                         std::vector<std::pair<std::string, std::string>> environment = {}) {
  BuiltProgram program(name, std::move(arguments), std::move(environment));
  program.process().closeInput();
  std::string output = program.rest();
  const int status = program.status().value_or(-1);
  return {status, std::move(output), program.errors()};
}

}  // namespace zavo::test
