// The canvas as the application holds it: a canvas agent process, spoken to one JSON line at a
// time over its standard input and output, and watched through the display probe after release
// until the display has gone. Every call blocks; one thread at a time.
#pragma once

#include <filesystem>
#include <optional>

#include "base/child_process.h"
#include "core/wire/json_value.h"
#include "platform/main_queue.h"
#include "platform/virtual_display.h"
#include "service/displays/canvas_hardware.h"

namespace zavo {

struct CanvasAgentLimits {
  Seconds replyTimeout = 12s;
  // Reads wait no longer than this at a time.
  Seconds readSlice = 0.1s;
  // After its input is closed, before it is asked to terminate.
  Seconds exitGrace = 2s;
  // After it was asked to terminate, before it is killed.
  Seconds terminateGrace = 0.05s;
  Seconds probeTimeLimit = 1s;
  // How long a released display may stay listed.
  Seconds releaseWait = 5s;
  Seconds releasePollInterval = 0.1s;
};

class CanvasAgentDisplay : public CanvasHardwareDisplay {
 public:
  static constexpr const char* agentName = "VantileCanvasAgent";
  static constexpr const char* probeName = "VantileDisplayProbe";
  // With the newline. Longer requests are never sent; the agent would refuse them.
  static constexpr std::size_t maximumRequestBytes = 4'095;
  static constexpr std::size_t maximumReplyBytes = 4'096;
  static constexpr std::size_t maximumProbeBytes = 8'192;

  // Starts the agent in `directory` and has it make the canvas. Throws `CanvasHardwareError`, or
  // `launchFailed` when the agent cannot be started. With a `queue`, whose thread must then make
  // every call, the agent's output is watched between requests, so that its end is noticed at once.
  CanvasAgentDisplay(const HelperIdentity& owner, const HelperCanvasSize& size,
                     std::filesystem::path directory, CanvasAgentLimits limits,
                     MainQueue* queue = nullptr);
  ~CanvasAgentDisplay() override { stop(); }

  CanvasHardwareState readState() override;
  CanvasHardwareState resize(const HelperCanvasSize& size) override;
  void release() override;
  void whenLost(std::function<void()> lost) override;

 private:
  json::Value exchange(const Bytes& request);
  json::Value exchangeBytes(const Bytes& request);
  CanvasHardwareState decode(const json::Value& reply) const;
  void stop();
  void watchOutput();
  void outputReady();
  // The UUIDs of the displays listed now. Throws when the probe fails.
  std::vector<std::string> probe() const;

  std::filesystem::path directory_;
  CanvasAgentLimits limits_;
  std::optional<ChildProcess> process_;
  bool closed_ = false;
  std::optional<std::string> displayUUID_;
  std::optional<std::uint32_t> displayID_;
  MainQueue* queue_;
  std::function<void()> lost_;
  MainQueue::Subscription watch_;
};

class NativeCanvasVirtualHardware : public CanvasVirtualHardware {
 public:
  // Without a directory, the programs are looked for beside this program's executable. With a
  // queue, each canvas notices at once when its agent ends, and every call belongs to the queue's
  // thread.
  explicit NativeCanvasVirtualHardware(VirtualDisplays& system,
                                       std::optional<std::filesystem::path> directory = {},
                                       CanvasAgentLimits limits = {}, MainQueue* queue = nullptr);

  Created create(const HelperIdentity& owner, const HelperCanvasSize& size) override;

 private:
  VirtualDisplays& system_;
  std::optional<std::filesystem::path> directory_;
  CanvasAgentLimits limits_;
  MainQueue* queue_;
};

}  // namespace zavo
