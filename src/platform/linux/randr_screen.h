// The X screen as RandR describes it: outputs, CRTCs and modes, and the few changes that the
// displays and the virtual displays make to it. One owner, on one thread.
//
// A canvas is an output that carries our identity property and is claimed by the selection named
// after it. The selection belongs to the connection of the process that made the canvas, so the
// server lets go of it when that process ends, however it ends; a canvas whose selection has no
// owner is abandoned, and whoever next reads the screen here removes it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <xcb/randr.h>

#include "base/bytes.h"
#include "platform/linux/x_connection.h"

namespace zavo {

struct RandRMode {
  xcb_randr_mode_info_t info{};
  std::string name;

  // As the mode's timings give it, like every RandR client computes it.
  double refreshRate() const;
};

struct RandRCrtc {
  xcb_randr_crtc_t id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  xcb_randr_mode_t mode = 0;
  std::uint16_t rotation = XCB_RANDR_ROTATION_ROTATE_0;
  std::vector<xcb_randr_output_t> outputs;

  bool operator==(const RandRCrtc&) const = default;
};

struct RandROutput {
  xcb_randr_output_t id = 0;
  std::string name;
  std::uint8_t connection = XCB_RANDR_CONNECTION_UNKNOWN;
  xcb_randr_crtc_t crtc = 0;
  std::vector<xcb_randr_crtc_t> possibleCrtcs;
  std::vector<xcb_randr_mode_t> modes;
};

struct RandRState {
  xcb_timestamp_t configTimestamp = 0;
  std::vector<RandROutput> outputs;
  std::map<xcb_randr_crtc_t, RandRCrtc> crtcs;
  std::map<xcb_randr_mode_t, RandRMode> modes;
  xcb_randr_output_t primary = 0;
  std::uint32_t screenWidth = 0;
  std::uint32_t screenHeight = 0;

  const RandROutput* output(xcb_randr_output_t id) const;
  // The CRTC that shows the output, when it is switched on.
  const RandRCrtc* shownOn(const RandROutput& output) const;
};

// Names of the properties and selections that mark our canvases.
struct RandRAtoms {
  xcb_atom_t edid = XCB_ATOM_NONE;
  // CARDINAL[3]: vendor, product, serial. Present exactly while the output is a canvas.
  xcb_atom_t identity = XCB_ATOM_NONE;
  // CARDINAL: pixels per point.
  xcb_atom_t scale = XCB_ATOM_NONE;
  // UTF8_STRING.
  xcb_atom_t name = XCB_ATOM_NONE;
  // CARDINAL[2]: the screen's size before the canvas was shown, to give back after it when
  // nothing else is shown.
  xcb_atom_t screenBefore = XCB_ATOM_NONE;
  // CARDINAL: set for good on an output that we once made a canvas, which a driver may go on
  // reporting as connected.
  xcb_atom_t spare = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
  // The few drivers that let a client say what monitor hangs on an output, the dummy one among
  // them, offer these: the size in millimetres, and whether the output is only for something
  // other than the desktop, which that driver reports as nothing attached.
  xcb_atom_t widthMillimetres = XCB_ATOM_NONE;
  xcb_atom_t heightMillimetres = XCB_ATOM_NONE;
  xcb_atom_t nonDesktop = XCB_ATOM_NONE;
};

// Holds the server for as long as it lives, so that a change of several requests is seen whole.
class ServerGrab {
 public:
  explicit ServerGrab(const XConnection& connection) : connection_(connection) {
    xcb_grab_server(connection_.get());
  }
  ~ServerGrab() {
    xcb_ungrab_server(connection_.get());
    xcb_flush(connection_.get());
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  const XConnection& connection_;
};

// The prefix of the names of the modes that we add, so that abandoned ones can be found.
inline constexpr std::string_view canvasModePrefix = "ZavoCanvas";

class RandRScreen {
 public:
  // Nothing without a display server that offers RandR 1.3.
  static std::optional<RandRScreen> open();

  const XConnection& connection() const { return connection_; }
  const RandRAtoms& atoms() const { return atoms_; }

  // Throws `Error<DisplaysError>` `unavailable`. Abandoned canvases are removed first.
  RandRState read();
  // The same, leaving abandoned canvases alone.
  RandRState readAsIs() const;

  // The properties of each output, asked for together. Missing ones are empty.
  std::vector<Bytes> property(const std::vector<xcb_randr_output_t>& outputs,
                              xcb_atom_t atom) const;
  void setCardinals(xcb_randr_output_t output, xcb_atom_t atom,
                    const std::vector<std::uint32_t>& values) const;

  xcb_atom_t canvasSelection(const RandROutput& output) const;

  // Where the driver lets it be said: the output's monitor measures this much, or there is none.
  void setMonitorSize(xcb_randr_output_t output, std::uint32_t widthMillimetres,
                      std::uint32_t heightMillimetres) const;
  void setMonitorAttached(xcb_randr_output_t output, bool attached) const;

  // Shows `outputs` on `crtc` in `mode` at (x, y) as asked, moving nothing else, or switches the
  // CRTC off for mode 0. The screen grows first as far as that needs and afterwards shrinks to fit
  // what is shown. False when the server refuses, with the screen as it was.
  bool setCrtc(const RandRState& state, xcb_randr_crtc_t crtc, std::int32_t x, std::int32_t y,
               xcb_randr_mode_t mode, std::uint16_t rotation,
               const std::vector<xcb_randr_output_t>& outputs) const;

  // Shows `outputs` on `crtc` in `mode`, or switches the CRTC off for mode 0, and then lays every
  // CRTC that shows something side by side from the left, their tops at 0, in the order of their
  // left edges; `crtc` takes its place in that order by (x, y). The screen becomes their bounding
  // box, or `empty` once nothing is shown. False when the server refuses the change, with the
  // desktop as it was.
  bool arrange(const RandRState& state, xcb_randr_crtc_t crtc, std::int32_t x, std::int32_t y,
               xcb_randr_mode_t mode, std::uint16_t rotation,
               const std::vector<xcb_randr_output_t>& outputs,
               std::pair<std::uint32_t, std::uint32_t> empty = {0, 0}) const;

  // Whether every CRTC that shows something lies where `arrange` would put it, and the screen is
  // their bounding box.
  static bool linedUp(const RandRState& state);
  // Moves every CRTC that shows something to where `arrange` would put it, changing no mode, and
  // makes the screen their bounding box. False when the server refuses a step, which may leave
  // some CRTCs moved and others not, with the screen holding them all.
  bool lineUp(const RandRState& state) const;

  // Switches an output's canvas off and takes away everything we gave it. Only for an output
  // whose selection is ours or no one's.
  void retireCanvas(const RandROutput& output) const;

 private:
  RandRScreen(XConnection connection, RandRAtoms atoms)
      : connection_(std::move(connection)), atoms_(atoms) {}

  void fitScreen() const;
  bool placeCrtc(const RandRState& state, xcb_randr_crtc_t crtc, std::int32_t x, std::int32_t y,
                 xcb_randr_mode_t mode, std::uint16_t rotation,
                 const std::vector<xcb_randr_output_t>& outputs) const;
  // Sets a 32-bit property that the driver offers on the output, and leaves one it lacks.
  void changeOffered(xcb_randr_output_t output, xcb_atom_t atom, std::uint32_t value) const;
  // False when the server cannot or will not make the screen that size.
  bool resizeScreen(std::uint32_t width, std::uint32_t height) const;

  XConnection connection_;
  RandRAtoms atoms_;
};

}  // namespace zavo
