#include "platform/linux/randr_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "base/error.h"
#include "platform/displays.h"
#include "platform/linux/randr_identity.h"

namespace zavo {
namespace {

constexpr std::uint32_t minimumRandRMinor = 3;
constexpr double millimetresPerInch = 25.4;
constexpr double usualDotsPerInch = 96;

template <class Item>
std::vector<Item> copied(const Item* items, int count) {
  return count > 0 ? std::vector<Item>(items, items + count) : std::vector<Item>{};
}

bool swapsSides(std::uint16_t rotation) {
  return (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
}

struct Extent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Extent extentOf(const RandRState& state, xcb_randr_crtc_t skipped) {
  Extent extent;
  for (const auto& [id, crtc] : state.crtcs) {
    if (id == skipped || crtc.mode == 0) continue;
    extent.width = std::max(extent.width, static_cast<std::uint32_t>(crtc.x) + crtc.width);
    extent.height = std::max(extent.height, static_cast<std::uint32_t>(crtc.y) + crtc.height);
  }
  return extent;
}

// A CRTC that shows something: where it is and, once laid out, where it goes.
struct Tile {
  // Nothing for the one being switched.
  const RandRCrtc* shown;
  std::int32_t x;
  std::int32_t y;
  std::uint32_t width;
  std::uint32_t height;
  std::int32_t left = 0;
};

std::vector<Tile> tilesOf(const RandRState& state, xcb_randr_crtc_t skipped) {
  std::vector<Tile> tiles;
  for (const auto& [id, crtc] : state.crtcs)
    if (id != skipped && crtc.mode != 0)
      tiles.push_back({&crtc, crtc.x, crtc.y, crtc.width, crtc.height});
  return tiles;
}

// Side by side from the left, their tops at 0, in the order of their left edges and then their
// tops. Returns the bounding box.
Extent sideBySide(std::vector<Tile>& tiles) {
  std::ranges::stable_sort(tiles, [](const Tile& left, const Tile& right) {
    return std::pair{left.x, left.y} < std::pair{right.x, right.y};
  });
  Extent needed;
  for (std::size_t index = 0; index < tiles.size(); ++index) {
    Tile& tile = tiles[index];
    const auto shape = [](const Tile& of) { return std::tuple(of.x, of.y, of.width, of.height); };
    // Two CRTCs of one size in one place show the same picture, and stay together.
    if (index > 0 && shape(tiles[index - 1]) == shape(tile)) {
      tile.left = tiles[index - 1].left;
      continue;
    }
    tile.left = static_cast<std::int32_t>(needed.width);
    needed.width += tile.width;
    needed.height = std::max(needed.height, tile.height);
  }
  return needed;
}

}  // namespace

double RandRMode::refreshRate() const {
  double lines = info.vtotal;
  if (info.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) lines *= 2;
  if (info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) lines /= 2;
  const double dots = static_cast<double>(info.htotal) * lines;
  return dots > 0 ? static_cast<double>(info.dot_clock) / dots : 0;
}

const RandROutput* RandRState::output(xcb_randr_output_t id) const {
  const auto found = std::ranges::find(outputs, id, &RandROutput::id);
  return found == outputs.end() ? nullptr : &*found;
}

const RandRCrtc* RandRState::shownOn(const RandROutput& output) const {
  const auto found = crtcs.find(output.crtc);
  if (found == crtcs.end() || found->second.mode == 0) return nullptr;
  return &found->second;
}

std::optional<RandRScreen> RandRScreen::open() {
  auto connection = XConnection::open();
  if (!connection || !connection->hasExtension(&xcb_randr_id)) return std::nullopt;
  auto version = xReply(*connection, xcb_randr_query_version_reply,
                        xcb_randr_query_version(connection->get(), 1, 6));
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < minimumRandRMinor))
    return std::nullopt;

  const auto intern = [&](const char* name) {
    return xcb_intern_atom(connection->get(), 0, static_cast<std::uint16_t>(std::strlen(name)),
                           name);
  };
  const char* names[] = {"EDID",
                         "_ZAVO_DISPLAY_IDENTITY",
                         "_ZAVO_DISPLAY_SCALE",
                         "_ZAVO_DISPLAY_NAME",
                         "_ZAVO_CANVAS_SCREEN_BEFORE",
                         "_ZAVO_CANVAS_SPARE",
                         "UTF8_STRING",
                         "WIDTH_MM",
                         "HEIGHT_MM",
                         "non-desktop"};
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const char* name : names) cookies.push_back(intern(name));
  std::vector<xcb_atom_t> atoms;
  for (auto cookie : cookies) {
    auto reply = xReply(*connection, xcb_intern_atom_reply, cookie);
    if (!reply) return std::nullopt;
    atoms.push_back(reply->atom);
  }
  return RandRScreen(std::move(*connection), RandRAtoms{.edid = atoms[0],
                                                        .identity = atoms[1],
                                                        .scale = atoms[2],
                                                        .name = atoms[3],
                                                        .screenBefore = atoms[4],
                                                        .spare = atoms[5],
                                                        .utf8String = atoms[6],
                                                        .widthMillimetres = atoms[7],
                                                        .heightMillimetres = atoms[8],
                                                        .nonDesktop = atoms[9]});
}

RandRState RandRScreen::readAsIs() const {
  xcb_connection_t* const x = connection_.get();
  const auto resourcesCookie = xcb_randr_get_screen_resources_current(x, connection_.root());
  const auto primaryCookie = xcb_randr_get_output_primary(x, connection_.root());
  const auto geometryCookie = xcb_get_geometry(x, connection_.root());
  auto resources =
      xReply(connection_, xcb_randr_get_screen_resources_current_reply, resourcesCookie);
  auto primary = xReply(connection_, xcb_randr_get_output_primary_reply, primaryCookie);
  auto geometry = xReply(connection_, xcb_get_geometry_reply, geometryCookie);
  if (!resources || !geometry) throwError(DisplaysError::unavailable);

  RandRState state;
  state.configTimestamp = resources->config_timestamp;
  state.primary = primary ? primary->output : 0;
  state.screenWidth = geometry->width;
  state.screenHeight = geometry->height;

  const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
  const auto* names = xcb_randr_get_screen_resources_current_names(resources.get());
  const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
  const int nameBytes = xcb_randr_get_screen_resources_current_names_length(resources.get());
  for (int index = 0, offset = 0; index < modeCount; ++index) {
    const auto& info = modes[index];
    std::string name;
    if (offset + info.name_len <= nameBytes)
      name.assign(reinterpret_cast<const char*>(names) + offset, info.name_len);
    offset += info.name_len;
    state.modes.emplace(info.id, RandRMode{info, std::move(name)});
  }

  const auto outputs =
      copied(xcb_randr_get_screen_resources_current_outputs(resources.get()),
             xcb_randr_get_screen_resources_current_outputs_length(resources.get()));
  const auto crtcs = copied(xcb_randr_get_screen_resources_current_crtcs(resources.get()),
                            xcb_randr_get_screen_resources_current_crtcs_length(resources.get()));
  std::vector<xcb_randr_get_output_info_cookie_t> outputCookies;
  for (auto output : outputs)
    outputCookies.push_back(xcb_randr_get_output_info(x, output, state.configTimestamp));
  std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
  for (auto crtc : crtcs)
    crtcCookies.push_back(xcb_randr_get_crtc_info(x, crtc, state.configTimestamp));

  for (std::size_t index = 0; index < outputs.size(); ++index) {
    auto info = xReply(connection_, xcb_randr_get_output_info_reply, outputCookies[index]);
    if (!info) throwError(DisplaysError::unavailable);
    state.outputs.push_back(RandROutput{
        .id = outputs[index],
        .name = std::string(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get()))),
        .connection = info->connection,
        .crtc = info->crtc,
        .possibleCrtcs = copied(xcb_randr_get_output_info_crtcs(info.get()),
                                xcb_randr_get_output_info_crtcs_length(info.get())),
        .modes = copied(xcb_randr_get_output_info_modes(info.get()),
                        xcb_randr_get_output_info_modes_length(info.get())),
    });
  }
  for (std::size_t index = 0; index < crtcs.size(); ++index) {
    auto info = xReply(connection_, xcb_randr_get_crtc_info_reply, crtcCookies[index]);
    if (!info) throwError(DisplaysError::unavailable);
    state.crtcs.emplace(crtcs[index],
                        RandRCrtc{
                            .id = crtcs[index],
                            .x = info->x,
                            .y = info->y,
                            .width = info->width,
                            .height = info->height,
                            .mode = info->mode,
                            .rotation = info->rotation,
                            .outputs = copied(xcb_randr_get_crtc_info_outputs(info.get()),
                                              xcb_randr_get_crtc_info_outputs_length(info.get())),
                        });
  }
  return state;
}

RandRState RandRScreen::read() {
  RandRState state = readAsIs();
  std::vector<xcb_randr_output_t> ids;
  for (const auto& output : state.outputs) ids.push_back(output.id);
  const auto identities = property(ids, atoms_.identity);

  std::vector<const RandROutput*> canvases;
  std::vector<xcb_get_selection_owner_cookie_t> owners;
  for (std::size_t index = 0; index < ids.size(); ++index) {
    if (identities[index].empty()) continue;
    canvases.push_back(&state.outputs[index]);
    owners.push_back(
        xcb_get_selection_owner(connection_.get(), canvasSelection(state.outputs[index])));
  }
  bool retired = false;
  for (std::size_t index = 0; index < canvases.size(); ++index) {
    auto owner = xReply(connection_, xcb_get_selection_owner_reply, owners[index]);
    if (!owner || owner->owner != XCB_WINDOW_NONE) continue;
    // Held so that no one claims the output between the look and the clean-up.
    xcb_grab_server(connection_.get());
    auto again =
        xReply(connection_, xcb_get_selection_owner_reply,
               xcb_get_selection_owner(connection_.get(), canvasSelection(*canvases[index])));
    if (again && again->owner == XCB_WINDOW_NONE) {
      retireCanvas(*canvases[index]);
      retired = true;
    }
    xcb_ungrab_server(connection_.get());
    connection_.sync();
  }
  return retired ? readAsIs() : state;
}

std::vector<Bytes> RandRScreen::property(const std::vector<xcb_randr_output_t>& outputs,
                                         xcb_atom_t atom) const {
  return randrOutputProperties(connection_, outputs, atom);
}

void RandRScreen::setCardinals(xcb_randr_output_t output, xcb_atom_t atom,
                               const std::vector<std::uint32_t>& values) const {
  xcb_randr_change_output_property(connection_.get(), output, atom, XCB_ATOM_CARDINAL, 32,
                                   XCB_PROP_MODE_REPLACE, static_cast<std::uint32_t>(values.size()),
                                   values.data());
}

xcb_atom_t RandRScreen::canvasSelection(const RandROutput& output) const {
  return connection_.atom("_ZAVO_CANVAS_" + output.name);
}

void RandRScreen::setMonitorSize(xcb_randr_output_t output, std::uint32_t widthMillimetres,
                                 std::uint32_t heightMillimetres) const {
  changeOffered(output, atoms_.widthMillimetres, widthMillimetres);
  changeOffered(output, atoms_.heightMillimetres, heightMillimetres);
}

void RandRScreen::setMonitorAttached(xcb_randr_output_t output, bool attached) const {
  changeOffered(output, atoms_.nonDesktop, attached ? 0 : 1);
}

void RandRScreen::changeOffered(xcb_randr_output_t output, xcb_atom_t atom,
                                std::uint32_t value) const {
  auto offered = xReply(connection_, xcb_randr_get_output_property_reply,
                        xcb_randr_get_output_property(connection_.get(), output, atom,
                                                      XCB_GET_PROPERTY_TYPE_ANY, 0, 1, 0, 0));
  if (!offered || offered->type == XCB_ATOM_NONE || offered->format != 32) return;
  // A driver that fixes the value refuses, which leaves it as the monitor says.
  (void)connection_.check(xcb_randr_change_output_property_checked(
      connection_.get(), output, atom, offered->type, 32, XCB_PROP_MODE_REPLACE, 1, &value));
}

bool RandRScreen::setCrtc(const RandRState& state, xcb_randr_crtc_t crtc, std::int32_t x,
                          std::int32_t y, xcb_randr_mode_t mode, std::uint16_t rotation,
                          const std::vector<xcb_randr_output_t>& outputs) const {
  Extent needed = extentOf(state, crtc);
  if (mode != 0) {
    const auto found = state.modes.find(mode);
    if (found == state.modes.end() || x < 0 || y < 0) return false;
    std::uint32_t width = found->second.info.width;
    std::uint32_t height = found->second.info.height;
    if (swapsSides(rotation)) std::swap(width, height);
    needed.width = std::max(needed.width, static_cast<std::uint32_t>(x) + width);
    needed.height = std::max(needed.height, static_cast<std::uint32_t>(y) + height);
  }
  const Extent before{state.screenWidth, state.screenHeight};
  const Extent grown{std::max(before.width, needed.width), std::max(before.height, needed.height)};
  // Asking the server for a CRTC that the screen cannot hold leaves the output half switched.
  if ((grown.width != before.width || grown.height != before.height) &&
      !resizeScreen(grown.width, grown.height))
    return false;

  if (!placeCrtc(state, crtc, x, y, mode, rotation, outputs)) {
    if (grown.width != before.width || grown.height != before.height)
      resizeScreen(before.width, before.height);
    return false;
  }
  fitScreen();
  return true;
}

bool RandRScreen::arrange(const RandRState& state, xcb_randr_crtc_t crtc, std::int32_t x,
                          std::int32_t y, xcb_randr_mode_t mode, std::uint16_t rotation,
                          const std::vector<xcb_randr_output_t>& outputs,
                          std::pair<std::uint32_t, std::uint32_t> empty) const {
  std::vector<Tile> tiles = tilesOf(state, crtc);
  if (mode != 0) {
    const auto found = state.modes.find(mode);
    if (found == state.modes.end()) return false;
    std::uint32_t width = found->second.info.width;
    std::uint32_t height = found->second.info.height;
    if (swapsSides(rotation)) std::swap(width, height);
    tiles.push_back({nullptr, x, y, width, height});
  }
  const Extent needed = sideBySide(tiles);

  // Large enough for every CRTC both where it is and where it goes, since they move one by one.
  const Extent before{state.screenWidth, state.screenHeight};
  const Extent grown{std::max(before.width, needed.width), std::max(before.height, needed.height)};
  const bool grows = grown.width != before.width || grown.height != before.height;
  if (grows && !resizeScreen(grown.width, grown.height)) return false;
  const auto changed = std::ranges::find(tiles, nullptr, &Tile::shown);
  const bool switched = changed == tiles.end()
                            ? placeCrtc(state, crtc, 0, 0, 0, XCB_RANDR_ROTATION_ROTATE_0, {})
                            : placeCrtc(state, crtc, changed->left, 0, mode, rotation, outputs);
  if (!switched) {
    if (grows) resizeScreen(before.width, before.height);
    return false;
  }
  for (const Tile& tile : tiles)
    if (tile.shown && (tile.shown->x != tile.left || tile.shown->y != 0))
      placeCrtc(state, tile.shown->id, tile.left, 0, tile.shown->mode, tile.shown->rotation,
                tile.shown->outputs);

  const Extent fitted = tiles.empty() ? Extent{empty.first, empty.second} : needed;
  if (fitted.width != 0 && fitted.height != 0 &&
      (fitted.width != grown.width || fitted.height != grown.height))
    resizeScreen(fitted.width, fitted.height);
  return true;
}

bool RandRScreen::linedUp(const RandRState& state) {
  std::vector<Tile> tiles = tilesOf(state, 0);
  const Extent needed = sideBySide(tiles);
  return std::ranges::all_of(tiles,
                             [](const Tile& tile) { return tile.x == tile.left && tile.y == 0; }) &&
         (tiles.empty() ||
          (state.screenWidth == needed.width && state.screenHeight == needed.height));
}

bool RandRScreen::lineUp(const RandRState& state) const {
  std::vector<Tile> tiles = tilesOf(state, 0);
  const Extent needed = sideBySide(tiles);
  if (tiles.empty()) return true;
  const Extent before{state.screenWidth, state.screenHeight};
  const Extent grown{std::max(before.width, needed.width), std::max(before.height, needed.height)};
  if ((grown.width != before.width || grown.height != before.height) &&
      !resizeScreen(grown.width, grown.height))
    return false;
  bool placed = true;
  for (const Tile& tile : tiles)
    if (tile.x != tile.left || tile.y != 0)
      placed = placeCrtc(state, tile.shown->id, tile.left, 0, tile.shown->mode,
                         tile.shown->rotation, tile.shown->outputs) &&
               placed;
  if (!placed) {
    // Some moved and some did not: the screen holds what is shown wherever it now is.
    fitScreen();
    return false;
  }
  if (needed.width != grown.width || needed.height != grown.height)
    return resizeScreen(needed.width, needed.height);
  return true;
}

bool RandRScreen::placeCrtc(const RandRState& state, xcb_randr_crtc_t crtc, std::int32_t x,
                            std::int32_t y, xcb_randr_mode_t mode, std::uint16_t rotation,
                            const std::vector<xcb_randr_output_t>& outputs) const {
  auto reply =
      xReply(connection_, xcb_randr_set_crtc_config_reply,
             xcb_randr_set_crtc_config(
                 connection_.get(), crtc, XCB_CURRENT_TIME, state.configTimestamp,
                 static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), mode, rotation,
                 static_cast<std::uint32_t>(mode == 0 ? 0 : outputs.size()), outputs.data()));
  return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

void RandRScreen::fitScreen() const {
  const RandRState state = readAsIs();
  const Extent shown = extentOf(state, 0);
  if (shown.width == 0 || shown.height == 0) return;
  if (shown.width != state.screenWidth || shown.height != state.screenHeight)
    resizeScreen(shown.width, shown.height);
}

bool RandRScreen::resizeScreen(std::uint32_t width, std::uint32_t height) const {
  auto range = xReply(connection_, xcb_randr_get_screen_size_range_reply,
                      xcb_randr_get_screen_size_range(connection_.get(), connection_.root()));
  if (!range || width > range->max_width || height > range->max_height ||
      width < range->min_width || height < range->min_height)
    return false;
  const xcb_screen_t& screen = connection_.screen();
  // Keeps the density that the server started with.
  const double dotsPerMillimetre =
      screen.width_in_millimeters > 0
          ? static_cast<double>(screen.width_in_pixels) / screen.width_in_millimeters
          : usualDotsPerInch / millimetresPerInch;
  const auto millimetres = [&](std::uint32_t pixels) {
    return static_cast<std::uint32_t>(std::lround(pixels / dotsPerMillimetre));
  };
  return !connection_.check(xcb_randr_set_screen_size_checked(
      connection_.get(), connection_.root(), static_cast<std::uint16_t>(width),
      static_cast<std::uint16_t>(height), millimetres(width), millimetres(height)));
}

void RandRScreen::retireCanvas(const RandROutput& canvas) const {
  const RandRState state = readAsIs();
  const RandROutput* output = state.output(canvas.id);
  if (!output) return;
  const Bytes before = property({output->id}, atoms_.screenBefore).front();
  std::pair<std::uint32_t, std::uint32_t> givenBack{0, 0};
  if (before.size() == 2 * sizeof(std::uint32_t)) {
    std::uint32_t sides[2];
    std::memcpy(sides, before.data(), sizeof sides);
    givenBack = {sides[0], sides[1]};
  }
  if (const RandRCrtc* crtc = state.shownOn(*output))
    arrange(state, crtc->id, 0, 0, 0, XCB_RANDR_ROTATION_ROTATE_0, {}, givenBack);
  // Display settings would otherwise go on showing a monitor that is not there.
  setMonitorSize(output->id, 0, 0);
  setMonitorAttached(output->id, false);

  xcb_connection_t* const x = connection_.get();
  for (auto mode : output->modes) {
    const auto found = state.modes.find(mode);
    if (found == state.modes.end() || !found->second.name.starts_with(canvasModePrefix)) continue;
    xcb_randr_delete_output_mode(x, output->id, mode);
    // Refused while another output still has it, which then removes it in turn.
    xcb_randr_destroy_mode(x, mode);
  }
  for (xcb_atom_t atom : {atoms_.identity, atoms_.scale, atoms_.name, atoms_.screenBefore})
    xcb_randr_delete_output_property(x, output->id, atom);
  connection_.sync();
}

}  // namespace zavo
