#include "platform/linux/randr_capture_displays.h"

#include <string>

#include <xcb/randr.h>

#include "platform/linux/randr_identity.h"

namespace zavo {

std::optional<std::vector<ScreenDisplay>> readRandRDisplays(const XConnection& connection) {
  xcb_connection_t* c = connection.get();
  auto resources = xReply(connection, xcb_randr_get_screen_resources_current_reply,
                          xcb_randr_get_screen_resources_current(c, connection.root()));
  if (!resources) return std::nullopt;
  auto primary = xReply(connection, xcb_randr_get_output_primary_reply,
                        xcb_randr_get_output_primary(c, connection.root()));

  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  const xcb_atom_t edid = connection.atom("EDID", true);
  std::vector<ScreenDisplay> displays;
  for (int index = 0; index < crtcCount; ++index) {
    auto crtc = xReply(connection, xcb_randr_get_crtc_info_reply,
                       xcb_randr_get_crtc_info(c, crtcs[index], resources->config_timestamp));
    if (!crtc) return std::nullopt;
    if (crtc->mode == XCB_NONE || xcb_randr_get_crtc_info_outputs_length(crtc.get()) == 0) continue;
    const xcb_randr_output_t output = xcb_randr_get_crtc_info_outputs(crtc.get())[0];
    auto info = xReply(connection, xcb_randr_get_output_info_reply,
                       xcb_randr_get_output_info(c, output, resources->config_timestamp));
    if (!info) return std::nullopt;
    const std::string name(
        reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
        static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
    const Bytes identity =
        edid == XCB_ATOM_NONE ? Bytes{} : randrOutputProperties(connection, {output}, edid).front();
    displays.push_back({.id = output,
                        .uuid = randrDisplayUuid(name, identity).text(LetterCase::upper),
                        .isMain = primary && primary->output == output,
                        .x = crtc->x,
                        .y = crtc->y,
                        .pixelWidth = crtc->width,
                        .pixelHeight = crtc->height,
                        .pointWidth = crtc->width,
                        .pointHeight = crtc->height});
  }
  if (!displays.empty() && !mainDisplay(displays)) displays.front().isMain = true;
  return displays;
}

}  // namespace zavo
