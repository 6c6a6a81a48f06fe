#include "service/displays/canvas_agent_display.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "base/own_executable.h"
#include "canvas/vantile_virtual_display.h"
#include "core/wire/json_writer.h"
#include "core/wire/wire_formats.h"

namespace zavo {
namespace {

constexpr std::size_t readChunkBytes = 1'024;

Bytes request(std::string_view operation, const HelperCanvasSize* size = nullptr) {
  json::Writer writer;
  writer.beginObject();
  writer.key("operation");
  writer.text(operation);
  if (size) {
    writer.key("width");
    writer.integer(size->width);
    writer.key("height");
    writer.integer(size->height);
    writer.key("hiDPI");
    writer.boolean(size->hiDPI);
  }
  writer.endObject();
  return std::move(writer).finish();
}

Bytes createRequest(const HelperIdentity& owner, const HelperCanvasSize& size) {
  json::Writer writer;
  writer.beginObject();
  writer.key("operation");
  writer.text("create");
  writer.key("owner");
  writer.text(owner.id().text(LetterCase::upper));
  writer.key("key");
  writer.text(HelperWireFormats::base64(owner.publicKey()));
  writer.key("width");
  writer.integer(size.width);
  writer.key("height");
  writer.integer(size.height);
  writer.key("hiDPI");
  writer.boolean(size.hiDPI);
  writer.endObject();
  return std::move(writer).finish();
}

}  // namespace

CanvasAgentDisplay::CanvasAgentDisplay(const HelperIdentity& owner, const HelperCanvasSize& size,
                                       std::filesystem::path directory, CanvasAgentLimits limits,
                                       MainQueue* queue)
    : directory_(std::move(directory)), limits_(limits), queue_(queue) {
  process_.emplace(ChildProcess::start({.program = directory_ / agentName}));
  try {
    const CanvasHardwareState state = decode(exchange(createRequest(owner, size)));
    displayUUID_ = state.displayUUID;
    displayID_ = state.vncDisplayID;
  } catch (...) {
    stop();
    throw;
  }
}

CanvasHardwareState CanvasAgentDisplay::readState() { return decode(exchange(request("status"))); }

CanvasHardwareState CanvasAgentDisplay::resize(const HelperCanvasSize& size) {
  return decode(exchange(request("resize", &size)));
}

json::Value CanvasAgentDisplay::exchange(const Bytes& message) {
  json::Value reply;
  try {
    reply = exchangeBytes(message);
  } catch (const std::exception&) {
    stop();
    throwError(CanvasHardwareError::unavailable);
  }
  if (const json::Value& ok = reply["ok"]; unlessItFails([&] { return ok.boolean(); }) == true)
    return reply;
  // The library's code for a canvas that already exists.
  if (unlessItFails([&] { return reply["code"].number<std::int64_t>(); }) == 4)
    throwError(CanvasHardwareError::busy);
  throwError(CanvasHardwareError::failed);
}

json::Value CanvasAgentDisplay::exchangeBytes(const Bytes& message) {
  if (closed_ || !process_ || !process_->running()) throwError(CanvasHardwareError::unavailable);
  Bytes line = message;
  line.push_back('\n');
  if (line.size() > maximumRequestBytes) throwError(CanvasHardwareError::invalidGeometry);
  // An agent that has just died is an error value here, never SIGPIPE.
  if (!process_->write(line)) throwError(CanvasHardwareError::unavailable);

  Bytes reply;
  const Uptime deadline = currentUptime() + limits_.replyTimeout;
  while (currentUptime() < deadline) {
    const Uptime slice = std::min(deadline, currentUptime() + limits_.readSlice);
    switch (process_->read(reply, readChunkBytes, slice)) {
      case ChildProcess::ReadResult::timedOut: continue;
      case ChildProcess::ReadResult::ended: throwError(CanvasHardwareError::unavailable);
      case ChildProcess::ReadResult::data: break;
    }
    if (reply.size() > maximumReplyBytes) throwError(CanvasHardwareError::failed);
    if (reply.back() != '\n') continue;
    json::Value parsed = json::Value::parse(reply);
    try {
      parsed.requireObject();
    } catch (const json::DecodingError&) {
      throwError(CanvasHardwareError::failed);
    }
    return parsed;
  }
  throwError(CanvasHardwareError::failed);
}

CanvasHardwareState CanvasAgentDisplay::decode(const json::Value& reply) const {
  const auto state = unlessItFails([&] {
    if (!reply["ok"].boolean()) throw json::DecodingError("not ok");
    const std::string& uuid = reply["uuid"].text();
    if (!Uuid::parse(uuid)) throw json::DecodingError("no UUID");
    const auto id = reply["id"].number<std::uint32_t>();
    if (id == 0) throw json::DecodingError("no display id");
    return CanvasHardwareState{
        .displayUUID = uuid,
        .vncDisplayID = id,
        .logicalWidth = reply["width"].number<std::int64_t>(),
        .logicalHeight = reply["height"].number<std::int64_t>(),
        .pixelWidth = reply["pixelWidth"].number<std::int64_t>(),
        .pixelHeight = reply["pixelHeight"].number<std::int64_t>(),
        .hiDPI = reply["hiDPI"].boolean(),
    };
  });
  if (!state) throwError(CanvasHardwareError::readbackMismatch);
  // The agent keeps one display for its whole life; another one would be a different canvas.
  if ((displayUUID_ && state->displayUUID != *displayUUID_) ||
      (displayID_ && state->vncDisplayID != *displayID_))
    throwError(CanvasHardwareError::readbackMismatch);
  return *state;
}

void CanvasAgentDisplay::stop() {
  watch_.reset();
  closed_ = true;
  if (process_) process_->stop(limits_.exitGrace, limits_.terminateGrace);
}

void CanvasAgentDisplay::whenLost(std::function<void()> lost) {
  lost_ = std::move(lost);
  watchOutput();
}

void CanvasAgentDisplay::watchOutput() {
  if (!queue_ || !lost_ || closed_ || !process_ || process_->outputDescriptor() < 0) return;
  // Between requests the agent writes nothing, so its output is readable only once it has ended:
  // it died, or it closed it. Requests take their replies on this thread, never meeting the watch.
  watch_ = queue_->watch(process_->outputDescriptor(), MainQueue::Readiness::readable,
                         [this] { outputReady(); });
}

void CanvasAgentDisplay::outputReady() {
  // Let go first: the read below may close the descriptor.
  watch_.reset();
  Bytes unasked;
  switch (process_->read(unasked, readChunkBytes, currentUptime())) {
    case ChildProcess::ReadResult::timedOut:
    case ChildProcess::ReadResult::data: watchOutput(); return;
    case ChildProcess::ReadResult::ended: break;
  }
  // The agent has gone, and its canvas with its connection; reaped here, not left a zombie.
  stop();
  // Taken out first: it may destroy this display.
  const auto lost = std::exchange(lost_, nullptr);
  lost();
}

void CanvasAgentDisplay::release() {
  if (!closed_ && process_ && process_->running()) {
    try {
      exchange(request("close"));
    } catch (const std::exception&) {
    }
  }
  stop();
  if (!displayUUID_) return;
  const Uptime deadline = currentUptime() + limits_.releaseWait;
  for (;;) {
    const auto listed = unlessItFails([&] { return probe(); });
    if (listed && std::ranges::find(*listed, *displayUUID_) == listed->end()) return;
    std::this_thread::sleep_for(limits_.releasePollInterval);
    if (currentUptime() >= deadline) throwError(CanvasHardwareError::failed);
  }
}

std::vector<std::string> CanvasAgentDisplay::probe() const {
  const ChildRun run =
      runChild({.program = directory_ / probeName}, {.timeLimit = limits_.probeTimeLimit,
                                                     .outputLimit = maximumProbeBytes,
                                                     .terminateGrace = limits_.terminateGrace});
  if (!run.succeeded()) throwError(CanvasHardwareError::failed);
  const json::Value listing = json::Value::parse(run.output);
  std::vector<std::string> uuids;
  const auto entries = unlessItFails([&] { return listing.elements(); });
  if (!entries) throwError(CanvasHardwareError::failed);
  for (const json::Value& entry : *entries) {
    if (!unlessItFails([&] {
          entry.requireObject();
          return true;
        }))
      throwError(CanvasHardwareError::failed);
    if (auto uuid = unlessItFails([&] { return entry["uuid"].text(); })) uuids.push_back(*uuid);
  }
  return uuids;
}

NativeCanvasVirtualHardware::NativeCanvasVirtualHardware(
    VirtualDisplays& system, std::optional<std::filesystem::path> directory,
    CanvasAgentLimits limits, MainQueue* queue)
    : system_(system), directory_(std::move(directory)), limits_(limits), queue_(queue) {}

CanvasVirtualHardware::Created NativeCanvasVirtualHardware::create(const HelperIdentity& owner,
                                                                   const HelperCanvasSize& size) {
  if (!VantileVirtualDisplayLibrary::nativeInterfaceAvailable(system_))
    throwError(CanvasHardwareError::unavailable);
  const auto folder = directory_ ? directory_ : ownExecutableFolder();
  if (!folder) throwError(CanvasHardwareError::unavailable);
  auto display = std::make_unique<CanvasAgentDisplay>(owner, size, *folder, limits_, queue_);
  CanvasHardwareState state = display->readState();
  return {std::move(display), std::move(state)};
}

}  // namespace zavo
