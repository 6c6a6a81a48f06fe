// VantileCanvasAgent: owns at most one canvas for as long as it runs, driven by one JSON object
// per line on standard input and answering one per line on standard output. When its input ends,
// it is told to close or SIGTERM, SIGINT or SIGHUP comes, the canvas goes with it. While it has a
// canvas, the canvas stays beside the other displays when another program changes them. Nothing
// is written to standard error.
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/standard_descriptors.h"
#include "canvas/vantile_virtual_display.h"
#include "core/wire/json_value.h"
#include "core/wire/json_writer.h"
#include "core/wire/wire_formats.h"
#include "platform/linux/randr_displays.h"
#include "platform/linux/randr_layout_watch.h"
#include "platform/linux/randr_virtual_displays.h"
#include "programs/agent_input.h"

namespace zavo {
namespace {

enum Exit : int {
  finished = 0,
  malformedLine = 2,
  notAnObject = 3,
  badOwner = 4,
  createFailed = 5,
  unexpected = 6,
};

constexpr std::size_t ownerKeyBytes = 32;

void reply(const Bytes& object) {
  std::fwrite(object.data(), 1, object.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Bytes plain(bool ok) {
  json::Writer writer;
  writer.beginObject();
  writer.key("ok");
  writer.boolean(ok);
  writer.endObject();
  return std::move(writer).finish();
}

Bytes failureWithCode(int code) {
  json::Writer writer;
  writer.beginObject();
  writer.key("ok");
  writer.boolean(false);
  writer.key("code");
  writer.integer(code);
  writer.endObject();
  return std::move(writer).finish();
}

// The state form, or the plain failure when the state cannot be read.
Bytes stateOf(VantileVirtualDisplay& display) {
  try {
    const VantileVirtualDisplayState state = display.readLiveState();
    json::Writer writer;
    writer.beginObject();
    writer.key("ok");
    writer.boolean(true);
    writer.key("uuid");
    writer.text(state.displayUUID);
    for (const auto& [key, value] :
         {std::pair{"id", state.displayID}, std::pair{"width", state.logicalWidth},
          std::pair{"height", state.logicalHeight}, std::pair{"pixelWidth", state.pixelWidth},
          std::pair{"pixelHeight", state.pixelHeight}}) {
      writer.key(key);
      writer.integer(value);
    }
    writer.key("hiDPI");
    writer.boolean(state.hiDPI);
    writer.endObject();
    return std::move(writer).finish();
  } catch (const Error<VantileVirtualDisplayError>&) {
    return plain(false);
  }
}

// A member that is missing or of another kind reads as 0 or false, and so does a number that is
// no whole number of 32 bits. A whole number written with a fraction or an exponent, 1280.0 or
// 1.28e3, is that number.
std::uint32_t side(const json::Value& request, std::string_view key) {
  try {
    return request[key].number<std::uint32_t>();
  } catch (const json::DecodingError&) {
  }
  try {
    const double value = request[key].number<double>();
    if (value >= 0 && value <= UINT32_MAX && std::trunc(value) == value)
      return static_cast<std::uint32_t>(value);
  } catch (const json::DecodingError&) {
  }
  return 0;
}

bool flag(const json::Value& request, std::string_view key) {
  try {
    return request[key].boolean();
  } catch (const json::DecodingError&) {
    return false;
  }
}

std::optional<std::string> text(const json::Value& request, std::string_view key) {
  try {
    return request[key].text();
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
}

class Agent {
 public:
  Agent() : library_(virtualDisplays_, displays_, DisplayProbe::besideThisProgram()) {}

  // Ends the agent with the returned status, or goes on to the next line.
  std::optional<int> handle(const json::Value& request) {
    const auto operation = text(request, "operation");
    if (operation == "create" && !display_) return create(request);
    std::optional<RandRLayoutWatch::Hold> held;
    if (watch_) held.emplace(*watch_);
    if (operation == "resize" && display_) {
      try {
        display_->resize(side(request, "width"), side(request, "height"), flag(request, "hiDPI"));
        reply(stateOf(*display_));
      } catch (const Error<VantileVirtualDisplayError>& error) {
        reply(failureWithCode(error.code().code));
      }
      return std::nullopt;
    }
    if (operation == "status" && display_) {
      reply(stateOf(*display_));
      return std::nullopt;
    }
    if (operation == "close") {
      // The hold goes before the watch that it holds.
      held.reset();
      release();
      reply(plain(true));
      return finished;
    }
    reply(plain(false));
    return std::nullopt;
  }

  void release() {
    // Ended first, so that nothing else moves the displays while the canvas is taken away.
    watch_.reset();
    if (display_) display_->releaseDisplay();
    display_.reset();
  }

 private:
  std::optional<int> create(const json::Value& request) {
    const auto owner = Uuid::parse(text(request, "owner").value_or(""));
    const auto key = HelperWireFormats::decodeBase64(text(request, "key").value_or(""));
    if (!owner || !key || key->size() != ownerKeyBytes) return badOwner;
    try {
      display_ = library_.create(*owner, *key, side(request, "width"), side(request, "height"),
                                 flag(request, "hiDPI"));
      watch_ = RandRLayoutWatch::start(display_->displayID());
      reply(stateOf(*display_));
      return std::nullopt;
    } catch (const Error<VantileVirtualDisplayError>& error) {
      reply(failureWithCode(error.code().code));
      return createFailed;
    }
  }

  RandRVirtualDisplays virtualDisplays_;
  RandRDisplays displays_;
  VantileVirtualDisplayLibrary library_;
  std::shared_ptr<VantileVirtualDisplay> display_;
  // Keeps the canvas beside the other displays whoever changes them. Requests and it take turns.
  std::unique_ptr<RandRLayoutWatch> watch_;
};

int serve() {
  const StopSignals signals;
  Agent agent;
  AgentLines lines(signals);
  for (;;) {
    const AgentLines::Next next = lines.next();
    if (std::holds_alternative<AgentLines::Ended>(next)) {
      agent.release();
      return finished;
    }
    if (const auto* stopped = std::get_if<AgentLines::Stopped>(&next)) {
      agent.release();
      StopSignals::endBy(stopped->signal);
    }
    if (std::holds_alternative<AgentLines::Malformed>(next)) return malformedLine;
    const std::string& line = std::get<std::string>(next);
    try {
      const json::Value request = json::Value::parse(asBytes(std::string_view(line)));
      try {
        request.requireObject();
      } catch (const json::DecodingError&) {
        return notAnObject;
      }
      if (const auto status = agent.handle(request)) return *status;
    } catch (const json::DecodingError&) {
      return notAnObject;
    } catch (const std::exception&) {
      reply(plain(false));
      return unexpected;
    }
  }
}

}  // namespace
}  // namespace zavo

int main() {
  // Else the display server's connection could become standard output and take the replies.
  if (!zavo::openMissingStandardDescriptors()) return zavo::unexpected;
  // A client that has gone makes writes fail instead of ending the agent.
  signal(SIGPIPE, SIG_IGN);
  try {
    return zavo::serve();
  } catch (...) {
    return zavo::unexpected;
  }
}
