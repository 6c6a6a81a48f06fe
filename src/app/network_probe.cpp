#include "app/network_probe.h"

#include <string_view>

#include "base/child_process.h"
#include "base/error.h"
#include "base/log.h"
#include "base/unicode.h"
#include "crypto/random.h"
#include "service/transport/tailscale_address.h"

namespace zavo {
namespace {

const Logger log("network-probe");

// What the tool prints instead of an address when the desktop application behind it cannot start.
constexpr std::string_view knownGUIFailure = "The Tailscale GUI failed to start:";
constexpr std::size_t guiFailureWindow = 4096;

bool isKnownGUIFailure(ByteView output) {
  const std::string_view start = asText(output.first(std::min(output.size(), guiFailureWindow)));
  return isValidUTF8(start) && start.find(knownGUIFailure) != std::string_view::npos;
}

HelperNetworkProbe::Result probe(const std::filesystem::path& tool,
                                 const HelperNetworkProbe::Limits& limits, std::stop_token stop) {
  HelperNetworkProbe::Result result{randomUuid().text(LetterCase::upper), std::nullopt};
  const std::string& id = result.probeID;
  const Uptime start = currentUptime();
  log.notice("Probe begin id={}", id);

  ChildRun run;
  try {
    run = runChild({.program = tool.string(),
                    .arguments = {"ip", "-4"},
                    .environment = {{"TAILSCALE_BE_CLI", "1"}}},
                   {.timeLimit = limits.timeLimit,
                    .outputLimit = limits.outputLimit,
                    .terminateGrace = limits.terminateGrace},
                   stop, [&](pid_t pid) { log.notice("Probe launched id={} pid={}", id, pid); });
  } catch (const ChildLaunchError& error) {
    log.error("Probe launch failed id={} domain=POSIX code={}", id,
              static_cast<long>(error.systemError()));
    return result;
  } catch (const std::system_error& error) {
    log.error("Probe launch failed id={} domain=POSIX code={}", id,
              static_cast<long>(error.code().value()));
    return result;
  }
  if (run.timedOut) log.error("Probe timeout id={}", id);

  // An overrun or a signal reaches the parser as a failed exit.
  const int status =
      !run.timedOut && !run.overflowed && run.exit && run.exit->status ? *run.exit->status : -1;
  result.address = HelperTailscaleAddress::parse(status, run.output);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(currentUptime() - start);
  // As the tool ended: its exit status with reason 1, or the signal that ended it with reason 2.
  const bool signalled = run.exit && run.exit->signal;
  const int ended = !run.exit ? -1 : signalled ? *run.exit->signal : run.exit->status.value_or(-1);
  log.notice(
      "Probe exit id={} status={} reason={} bytes={} accepted={} knownGUIFailure={} elapsedMS={}",
      id, ended, signalled ? 2 : 1, run.output.size(), result.address.has_value(),
      isKnownGUIFailure(run.output), elapsed.count());
  return result;
}

}  // namespace

HelperNetworkProbe::HelperNetworkProbe(MainQueue& queue, std::filesystem::path tool, Limits limits)
    : queue_(queue), tool_(std::move(tool)), limits_(limits) {}

HelperNetworkProbe::~HelperNetworkProbe() = default;

void HelperNetworkProbe::run(std::function<void(Result)> done) {
  probes_.remove_if([](const Probe& probe) { return probe.finished->load(); });
  if (probes_.size() >= limits_.concurrentProbes) {
    log.error("Probe skipped: {} are still running", probes_.size());
    return;
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  probes_.push_back(
      {finished, std::jthread([this, finished, done = std::move(done),
                               alive = std::weak_ptr(lifetime_)](std::stop_token stop) mutable {
         try {
           Result result = probe(tool_, limits_, stop);
           queue_.post([done = std::move(done), result = std::move(result), alive] {
             if (alive.lock()) done(result);
           });
         } catch (const Cancelled&) {
         }
         finished->store(true);
       })});
}

}  // namespace zavo
