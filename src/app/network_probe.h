// Finds this computer's Tailscale IPv4 address by running the Tailscale command-line tool. Each
// probe runs the tool on a thread of its own and posts the address, or nothing, to the main queue.
//
// A tool that overruns its time is asked to terminate and, if it ignores that, killed after a
// short grace; its output is no longer read. So a stuck tool never holds a probe for longer than
// both together, and probes cannot pile up.
//
// Lives on the main queue's thread. Probes still running when it goes are ended, and their results
// dropped.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/clock.h"
#include "platform/main_queue.h"

namespace zavo {

class HelperNetworkProbe {
 public:
  struct Limits {
    Seconds timeLimit = 5s;
    Seconds terminateGrace = 1s;
    // Far more than one address and a complaint.
    std::size_t outputLimit = 64 * 1024;
    // Probes that may run at once; more are not started.
    std::size_t concurrentProbes = 4;
  };

  struct Result {
    // Names the probe in the log.
    std::string probeID;
    std::optional<std::string> address;
  };

  // `tool` is an absolute path, such as /usr/bin/tailscale: the tool is never looked up in PATH.
  HelperNetworkProbe(MainQueue& queue, std::filesystem::path tool, Limits limits);
  HelperNetworkProbe(MainQueue& queue, std::filesystem::path tool)
      : HelperNetworkProbe(queue, std::move(tool), Limits{}) {}
  ~HelperNetworkProbe();

  HelperNetworkProbe(const HelperNetworkProbe&) = delete;
  HelperNetworkProbe& operator=(const HelperNetworkProbe&) = delete;

  // Starts one probe and returns at once. `done` runs on the queue, unless this has gone.
  void run(std::function<void(Result)> done);

 private:
  struct Probe {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };

  MainQueue& queue_;
  const std::filesystem::path tool_;
  const Limits limits_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>();
  // Last, so that the threads end before what they use.
  std::list<Probe> probes_;
};

}  // namespace zavo
