#include "platform/linux/randr_displays.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/uuid.h"
#include "platform/linux/randr_identity.h"

namespace zavo {
namespace {

constexpr std::size_t edidHeaderBytes = 128;
constexpr std::array<std::size_t, 4> edidDescriptorOffsets{54, 72, 90, 108};
constexpr std::uint8_t edidMonitorNameTag = 0xFC;

std::uint32_t littleEndian(ByteView bytes) {
  std::uint32_t value = 0;
  for (std::size_t index = bytes.size(); index-- > 0;) value = value << 8 | bytes[index];
  return value;
}

std::vector<std::uint32_t> cardinals(const Bytes& bytes) {
  std::vector<std::uint32_t> values(bytes.size() / sizeof(std::uint32_t));
  if (!values.empty())
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::uint32_t));
  return values;
}

std::optional<std::string> edidMonitorName(const Bytes& edid) {
  if (edid.size() < edidHeaderBytes) return std::nullopt;
  for (std::size_t offset : edidDescriptorOffsets) {
    if (edid[offset] != 0 || edid[offset + 1] != 0 || edid[offset + 3] != edidMonitorNameTag)
      continue;
    std::string name;
    for (std::size_t index = offset + 5; index < offset + 18 && edid[index] != '\n'; ++index)
      name += static_cast<char>(edid[index]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

bool isBuiltIn(std::string_view outputName) {
  return outputName.starts_with("eDP") || outputName.starts_with("LVDS") ||
         outputName.starts_with("DSI");
}

DisplayModeInfo modeInfo(const RandRMode& mode, std::uint32_t scale) {
  constexpr auto unusable = XCB_RANDR_MODE_FLAG_INTERLACE | XCB_RANDR_MODE_FLAG_DOUBLE_SCAN;
  return DisplayModeInfo{
      .id = mode.info.id,
      .width = mode.info.width / scale,
      .height = mode.info.height / scale,
      .pixelWidth = mode.info.width,
      .pixelHeight = mode.info.height,
      .refreshRate = mode.refreshRate(),
      .usableForDesktop = (mode.info.mode_flags & unusable) == 0,
  };
}

struct Shown {
  const RandROutput* output;
  const RandRCrtc* crtc;
};

Shown shownDisplay(const RandRState& state, std::uint32_t displayID) {
  const RandROutput* output = state.output(displayID);
  const RandRCrtc* crtc = output ? state.shownOn(*output) : nullptr;
  if (!crtc) throwError(DisplaysError::noSuchDisplay);
  return {output, crtc};
}

std::uint32_t scaleOf(const RandRScreen& screen, xcb_randr_output_t output) {
  const auto values = cardinals(screen.property({output}, screen.atoms().scale).front());
  return values.size() == 1 && values[0] >= 1 ? values[0] : 1;
}

}  // namespace

RandRScreen& RandRDisplays::screen() {
  if (!screen_ || !screen_->connection().healthy()) screen_ = RandRScreen::open();
  if (!screen_) throwError(DisplaysError::unavailable);
  return *screen_;
}

std::vector<OnlineDisplay> RandRDisplays::online() {
  RandRScreen& randr = screen();
  const RandRState state = randr.read();

  std::vector<Shown> shown;
  std::vector<xcb_randr_output_t> ids;
  for (const auto& output : state.outputs)
    if (const RandRCrtc* crtc = state.shownOn(output)) {
      shown.push_back({&output, crtc});
      ids.push_back(output.id);
    }
  const RandRAtoms& atoms = randr.atoms();
  const auto edids = randr.property(ids, atoms.edid);
  const auto identities = randr.property(ids, atoms.identity);
  const auto scales = randr.property(ids, atoms.scale);
  const auto names = randr.property(ids, atoms.name);
  const bool hasPrimary = std::ranges::find(ids, state.primary) != ids.end();

  std::vector<OnlineDisplay> displays;
  for (std::size_t index = 0; index < shown.size(); ++index) {
    const auto& [output, crtc] = shown[index];
    const auto scaleValues = cardinals(scales[index]);
    const std::uint32_t scale = scaleValues.size() == 1 && scaleValues[0] >= 1 ? scaleValues[0] : 1;
    const Bytes& edid = edids[index];

    OnlineDisplay display{
        .id = output->id,
        .uuid = randrDisplayUuid(output->name, edid).text(LetterCase::upper),
        // A panel inside the machine is better called that than by its connector.
        .name = isBuiltIn(output->name) ? std::nullopt : std::optional(output->name),
        .builtIn = isBuiltIn(output->name),
        .currentMode = std::nullopt,
        .bounds = {.x = static_cast<double>(crtc->x),
                   .y = static_cast<double>(crtc->y),
                   .width = static_cast<double>(crtc->width / scale),
                   .height = static_cast<double>(crtc->height / scale)},
        .isMain = hasPrimary ? output->id == state.primary : index == 0,
        .mirrorOf = crtc->outputs.empty() || crtc->outputs.front() == output->id
                        ? 0
                        : crtc->outputs.front(),
    };
    if (const auto mode = state.modes.find(crtc->mode); mode != state.modes.end())
      display.currentMode = modeInfo(mode->second, scale);
    if (const auto name = edidMonitorName(edid)) display.name = *name;
    if (!names[index].empty()) display.name = std::string(asText(names[index]));

    if (const auto identity = cardinals(identities[index]); identity.size() == 3) {
      display.vendor = identity[0];
      display.product = identity[1];
      display.serial = identity[2];
    } else if (edid.size() >= edidHeaderBytes) {
      display.vendor = static_cast<std::uint32_t>(edid[8] << 8 | edid[9]);
      display.product = littleEndian(ByteView(edid).subspan(10, 2));
      display.serial = littleEndian(ByteView(edid).subspan(12, 4));
    }
    displays.push_back(std::move(display));
  }
  return displays;
}

std::vector<DisplayModeInfo> RandRDisplays::modes(std::uint32_t displayID) {
  RandRScreen& randr = screen();
  const RandRState state = randr.read();
  const auto [output, crtc] = shownDisplay(state, displayID);
  const std::uint32_t scale = scaleOf(randr, output->id);
  // A canvas offers only the modes it was given, whatever the driver adds.
  const bool canvas = !randr.property({output->id}, randr.atoms().identity).front().empty();
  std::vector<DisplayModeInfo> modes;
  for (auto id : output->modes)
    if (const auto mode = state.modes.find(id);
        mode != state.modes.end() && (!canvas || mode->second.name.starts_with(canvasModePrefix)))
      modes.push_back(modeInfo(mode->second, scale));
  return modes;
}

void RandRDisplays::setMode(std::uint32_t displayID, std::uint32_t modeID) {
  RandRScreen& randr = screen();
  // Canvases given up are cleared first; then the server is held, so that a canvas's agent, which
  // lines the displays up after every change, sees none of the steps in between.
  (void)randr.read();
  const ServerGrab grab(randr.connection());
  const RandRState state = randr.readAsIs();
  const auto [output, crtc] = shownDisplay(state, displayID);
  if (std::ranges::find(output->modes, modeID) == output->modes.end())
    throwError(DisplaysError::noSuchMode);
  if (crtc->mode == modeID) return;
  // The others move up or along so that none overlaps this one and no gap opens.
  if (!randr.arrange(state, crtc->id, crtc->x, crtc->y, modeID, crtc->rotation, crtc->outputs))
    throwError(DisplaysError::refused);
}

void RandRDisplays::setOrigin(std::uint32_t displayID, std::int32_t x, std::int32_t y) {
  RandRScreen& randr = screen();
  (void)randr.read();
  const ServerGrab grab(randr.connection());
  const RandRState state = randr.readAsIs();
  const auto [output, crtc] = shownDisplay(state, displayID);
  if (crtc->x == x && crtc->y == y) return;
  if (!randr.setCrtc(state, crtc->id, x, y, crtc->mode, crtc->rotation, crtc->outputs))
    throwError(DisplaysError::refused);
}

}  // namespace zavo
