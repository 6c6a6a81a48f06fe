// VantileCanvasAgent: owns at most one canvas for as long as it runs, driven by one JSON object
// per line on standard input and answering one per line on standard output. When its input ends
// or it is told to close, the canvas goes with it. Nothing is written to standard error.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "canvas/vantile_virtual_display.h"
#include "core/wire/json_value.h"
#include "core/wire/json_writer.h"
#include "core/wire/wire_formats.h"
#include "platform/linux/randr_displays.h"
#include "platform/linux/randr_virtual_displays.h"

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

// With its newline; the client never sends more.
constexpr std::size_t lineRoom = 4'096;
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

// A member that is missing or of another kind reads as 0 or false.
std::uint32_t side(const json::Value& request, std::string_view key) {
  try {
    return request[key].number<std::uint32_t>();
  } catch (const json::DecodingError&) {
    return 0;
  }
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
      release();
      reply(plain(true));
      return finished;
    }
    reply(plain(false));
    return std::nullopt;
  }

  void release() {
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
};

int serve() {
  Agent agent;
  char line[lineRoom];
  for (;;) {
    if (!std::fgets(line, sizeof line, stdin)) {
      agent.release();
      return finished;
    }
    const std::size_t length = std::strlen(line);
    if (length == 0 || line[length - 1] != '\n') return malformedLine;
    try {
      const json::Value request = json::Value::parse(asBytes(std::string_view(line, length)));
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
  // A client that has gone makes writes fail instead of ending the agent.
  signal(SIGPIPE, SIG_IGN);
  try {
    return zavo::serve();
  } catch (...) {
    return zavo::unexpected;
  }
}
