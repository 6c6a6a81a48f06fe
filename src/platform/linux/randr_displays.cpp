#include "platform/linux/randr_displays.h"

#include <string>

#include <xcb/randr.h>

#include "base/uuid.h"
#include "crypto/digest.h"

namespace zavo {
namespace {

// Stable for as long as the output keeps its name, which RandR gives by connector.
std::string uuidOfOutput(const std::string& name) {
  Bytes digest = sha256(asBytes("zavo.display." + name));
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0f) | 0x50);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3f) | 0x80);
  return Uuid::fromLeadingBytes(digest).text(LetterCase::upper);
}

}  // namespace

std::optional<std::vector<ScreenDisplay>> readRandRDisplays(const XConnection& connection) {
  xcb_connection_t* c = connection.get();
  auto resources = xReply(connection, xcb_randr_get_screen_resources_current_reply,
                          xcb_randr_get_screen_resources_current(c, connection.root()));
  if (!resources) return std::nullopt;
  auto primary = xReply(connection, xcb_randr_get_output_primary_reply,
                        xcb_randr_get_output_primary(c, connection.root()));

  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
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
    displays.push_back({.id = output,
                        .uuid = uuidOfOutput(name),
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
