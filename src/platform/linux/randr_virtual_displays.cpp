#include "platform/linux/randr_virtual_displays.h"

#include <algorithm>
#include <cmath>

#include "platform/displays.h"

namespace zavo {
namespace {

constexpr double millimetresPerInch = 25.4;

struct Spare {
  xcb_randr_output_t output = 0;
  xcb_randr_crtc_t crtc = 0;
};

bool isFree(const RandRState& state, xcb_randr_crtc_t id) {
  const auto found = state.crtcs.find(id);
  return found != state.crtcs.end() && found->second.mode == 0 && found->second.outputs.empty();
}

bool unclaimed(const RandRScreen& screen, const RandROutput& output) {
  auto owner =
      xReply(screen.connection(), xcb_get_selection_owner_reply,
             xcb_get_selection_owner(screen.connection().get(), screen.canvasSelection(output)));
  return owner && owner->owner == XCB_WINDOW_NONE;
}

std::optional<Spare> findSpare(const RandRScreen& screen, const RandRState& state) {
  std::vector<xcb_randr_output_t> ids;
  for (const auto& output : state.outputs) ids.push_back(output.id);
  const auto marks = screen.property(ids, screen.atoms().spare);
  const auto identities = screen.property(ids, screen.atoms().identity);
  for (std::size_t index = 0; index < ids.size(); ++index) {
    const RandROutput& output = state.outputs[index];
    const bool spare =
        output.connection == XCB_RANDR_CONNECTION_DISCONNECTED || !marks[index].empty();
    if (!spare || output.crtc != 0 || !identities[index].empty()) continue;
    const auto crtc = std::ranges::find_if(output.possibleCrtcs,
                                           [&](xcb_randr_crtc_t id) { return isFree(state, id); });
    if (crtc != output.possibleCrtcs.end() && unclaimed(screen, output))
      return Spare{output.id, *crtc};
  }
  return std::nullopt;
}

class RandRVirtualDisplay : public VirtualDisplay {
 public:
  RandRVirtualDisplay(RandRScreen screen, xcb_window_t claimant, xcb_randr_output_t output,
                      double pixelsPerInch)
      : screen_(std::move(screen)),
        claimant_(claimant),
        output_(output),
        pixelsPerInch_(pixelsPerInch) {}

  ~RandRVirtualDisplay() override {
    if (!screen_.connection().healthy()) return;
    {
      const ServerGrab grab(screen_.connection());
      const RandRState state = screen_.readAsIs();
      if (const RandROutput* output = state.output(output_)) screen_.retireCanvas(*output);
    }
    // The selection goes with its window.
    xcb_destroy_window(screen_.connection().get(), claimant_);
    screen_.connection().sync();
  }

  std::uint32_t displayID() const override { return output_; }

  void apply(const VirtualDisplaySettings& settings) override;

 private:
  struct Mode {
    xcb_randr_mode_t id = 0;
    // False for a mode that the output had already, which stays when this one is given up.
    bool made = false;
  };
  Mode makeMode(std::uint32_t pixelWidth, std::uint32_t pixelHeight, double refreshRate) const;
  void dropMode(xcb_randr_mode_t mode) const {
    xcb_randr_delete_output_mode(screen_.connection().get(), output_, mode);
    xcb_randr_destroy_mode(screen_.connection().get(), mode);
  }

  RandRScreen screen_;
  xcb_window_t claimant_;
  xcb_randr_output_t output_;
  double pixelsPerInch_;
};

RandRVirtualDisplay::Mode RandRVirtualDisplay::makeMode(std::uint32_t pixelWidth,
                                                        std::uint32_t pixelHeight,
                                                        double refreshRate) const {
  const RandRState state = screen_.readAsIs();
  const RandROutput* output = state.output(output_);
  if (!output) throwError(VirtualDisplayError::unavailable);
  const std::string name = std::string(canvasModePrefix) + " " + output->name + " " +
                           std::to_string(pixelWidth) + "x" + std::to_string(pixelHeight);
  // No blanking: the lines are all picture, and the clock gives exactly the refresh rate.
  const auto width = static_cast<std::uint16_t>(pixelWidth);
  const auto height = static_cast<std::uint16_t>(pixelHeight);
  const xcb_randr_mode_info_t info{
      .id = 0,
      .width = width,
      .height = height,
      .dot_clock = static_cast<std::uint32_t>(std::lround(pixelWidth * pixelHeight * refreshRate)),
      .hsync_start = width,
      .hsync_end = width,
      .htotal = width,
      .hskew = 0,
      .vsync_start = height,
      .vsync_end = height,
      .vtotal = height,
      .name_len = static_cast<std::uint16_t>(name.size()),
      .mode_flags = 0,
  };
  // The mode is named for its pixels alone, so the same pixels at another scale, or again at
  // this one, find the mode made for them before; a second mode of that name would be refused.
  const auto same = std::ranges::find_if(
      state.modes, [&](const auto& entry) { return entry.second.name == name; });
  if (same != state.modes.end()) {
    const xcb_randr_mode_info_t& known = same->second.info;
    if (known.width != info.width || known.height != info.height ||
        known.dot_clock != info.dot_clock || known.htotal != info.htotal ||
        known.vtotal != info.vtotal)
      throwError(VirtualDisplayError::refused);
    const bool offered = std::ranges::find(output->modes, known.id) != output->modes.end();
    if (!offered && screen_.connection().check(xcb_randr_add_output_mode_checked(
                        screen_.connection().get(), output_, known.id)))
      throwError(VirtualDisplayError::refused);
    return {.id = known.id, .made = !offered};
  }
  auto created =
      xReply(screen_.connection(), xcb_randr_create_mode_reply,
             xcb_randr_create_mode(screen_.connection().get(), screen_.connection().root(), info,
                                   static_cast<std::uint32_t>(name.size()), name.data()));
  if (!created) throwError(VirtualDisplayError::refused);
  if (screen_.connection().check(
          xcb_randr_add_output_mode_checked(screen_.connection().get(), output_, created->mode))) {
    xcb_randr_destroy_mode(screen_.connection().get(), created->mode);
    throwError(VirtualDisplayError::refused);
  }
  return {.id = created->mode, .made = true};
}

void RandRVirtualDisplay::apply(const VirtualDisplaySettings& settings) {
  const std::uint32_t scale = settings.hiDPI ? 2 : 1;
  const std::uint32_t pixelWidth = settings.width * scale;
  const std::uint32_t pixelHeight = settings.height * scale;
  if (pixelWidth == 0 || pixelHeight == 0 || pixelWidth > UINT16_MAX || pixelHeight > UINT16_MAX)
    throwError(VirtualDisplayError::refused);

  const ServerGrab grab(screen_.connection());
  const RandRAtoms& atoms = screen_.atoms();
  const auto before = screen_.property({output_}, atoms.scale).front();
  const Mode mode = makeMode(pixelWidth, pixelHeight, settings.refreshRate);
  const auto giveUp = [&](VirtualDisplayError error) {
    if (mode.made) dropMode(mode.id);
    screen_.connection().sync();
    throwError(error);
  };
  const RandRState state = screen_.readAsIs();
  const RandROutput* output = state.output(output_);
  if (!output) giveUp(VirtualDisplayError::unavailable);

  const RandRCrtc* shown = state.shownOn(*output);
  xcb_randr_crtc_t crtc = shown ? shown->id : 0;
  std::int32_t x = shown ? shown->x : 0;
  const std::int32_t y = shown ? shown->y : 0;
  if (!shown) {
    const auto freeCrtc = std::ranges::find_if(
        output->possibleCrtcs, [&](xcb_randr_crtc_t id) { return isFree(state, id); });
    if (freeCrtc == output->possibleCrtcs.end()) giveUp(VirtualDisplayError::unavailable);
    crtc = *freeCrtc;
    // Joins the desktop to the right of everything.
    for (const auto& [id, other] : state.crtcs)
      if (other.mode != 0) x = std::max(x, other.x + static_cast<std::int32_t>(other.width));
    screen_.setCardinals(output_, atoms.screenBefore, {state.screenWidth, state.screenHeight});
  }

  screen_.setCardinals(output_, atoms.scale, {scale});
  if (!screen_.arrange(state, crtc, x, y, mode.id, XCB_RANDR_ROTATION_ROTATE_0, {output_})) {
    if (before.empty())
      xcb_randr_delete_output_property(screen_.connection().get(), output_, atoms.scale);
    else
      xcb_randr_change_output_property(screen_.connection().get(), output_, atoms.scale,
                                       XCB_ATOM_CARDINAL, 32, XCB_PROP_MODE_REPLACE, 1,
                                       before.data());
    giveUp(VirtualDisplayError::refused);
  }
  if (pixelsPerInch_ > 0) {
    const auto millimetres = [&](std::uint32_t pixels) {
      return static_cast<std::uint32_t>(std::lround(pixels * millimetresPerInch / pixelsPerInch_));
    };
    screen_.setMonitorSize(output_, millimetres(pixelWidth), millimetres(pixelHeight));
  }
  if (shown && shown->mode != mode.id) dropMode(shown->mode);
  screen_.connection().sync();
}

}  // namespace

std::optional<std::string> RandRVirtualDisplays::unavailableReason() {
  auto connection = XConnection::open();
  if (!connection) return "There is no display server";
  if (connection->isXwayland()) return "Xwayland cannot add displays";
  auto screen = RandRScreen::open();
  if (!screen) return "The display server lacks RandR 1.3";
  try {
    const RandRState state = screen->read();
    if (!findSpare(*screen, state)) return "No output is free for another display";
  } catch (const Error<DisplaysError>&) {
    return "The displays cannot be read";
  }
  return std::nullopt;
}

std::unique_ptr<VirtualDisplay> RandRVirtualDisplays::create(
    const VirtualDisplayDescriptor& descriptor) {
  auto screen = RandRScreen::open();
  if (!screen) throwError(VirtualDisplayError::unavailable);
  const XConnection& connection = screen->connection();
  try {
    screen->read();
  } catch (const Error<DisplaysError>&) {
    throwError(VirtualDisplayError::unavailable);
  }

  const xcb_window_t claimant = xcb_generate_id(connection.get());
  xcb_create_window(connection.get(), 0, claimant, connection.root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  std::optional<Spare> spare;
  {
    const ServerGrab grab(connection);
    const RandRState state = screen->readAsIs();
    spare = findSpare(*screen, state);
    if (spare) {
      const RandROutput& output = *state.output(spare->output);
      xcb_set_selection_owner(connection.get(), claimant, screen->canvasSelection(output),
                              XCB_CURRENT_TIME);
      const RandRAtoms& atoms = screen->atoms();
      screen->setCardinals(output.id, atoms.spare, {1});
      screen->setCardinals(output.id, atoms.identity,
                           {descriptor.vendor, descriptor.product, descriptor.serial});
      xcb_randr_change_output_property(
          connection.get(), output.id, atoms.name, atoms.utf8String, 8, XCB_PROP_MODE_REPLACE,
          static_cast<std::uint32_t>(descriptor.name.size()), descriptor.name.data());
      // An output that we gave up before says that nothing is attached.
      screen->setMonitorAttached(output.id, true);
    }
  }
  connection.sync();
  if (!spare || !connection.healthy()) {
    xcb_destroy_window(connection.get(), claimant);
    connection.sync();
    throwError(VirtualDisplayError::unavailable);
  }
  return std::make_unique<RandRVirtualDisplay>(std::move(*screen), claimant, spare->output,
                                               descriptor.pixelsPerInch);
}

}  // namespace zavo
