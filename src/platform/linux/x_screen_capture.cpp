#include "platform/linux/x_screen_capture.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include "base/doorbell.h"
#include "base/file_descriptor.h"
#include "platform/linux/randr_capture_displays.h"

namespace zavo {
namespace {

using enum ScreenCaptureError;

bool canReadRoot(const XConnection& connection) {
  if (connection.isXwayland()) return false;
  auto image = xReply(connection, xcb_get_image_reply,
                      xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(),
                                    0, 0, 1, 1, ~0u));
  return image != nullptr;
}

std::optional<ScreenDisplay> findDisplay(const std::vector<ScreenDisplay>& displays,
                                         std::uint32_t displayID) {
  if (displayID == 0) return mainDisplay(displays);
  for (const ScreenDisplay& display : displays)
    if (display.id == displayID) return display;
  return std::nullopt;
}

// The server's pixels must be 32 bits wide for the picture to be BGRA as it stands.
bool hasFourBytePixels(const XConnection& connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection.get());
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0;
       xcb_format_next(&format))
    if (format.data->depth == connection.screen().root_depth)
      return format.data->bits_per_pixel == 32;
  return false;
}

bool intersects(const xcb_rectangle_t& area, const ScreenDisplay& display) {
  return area.x < display.x + display.pixelWidth && display.x < area.x + area.width &&
         area.y < display.y + display.pixelHeight && display.y < area.y + area.height;
}

// A private segment that the server maps too. It is marked for removal as soon as both sides have
// attached it, so that it goes with the last of them whatever happens to this process.
class SharedSegment {
 public:
  SharedSegment(const XConnection& connection, std::size_t size) : connection_(connection) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) throwError(captureFailed);
    void* address = shmat(id, nullptr, SHM_RDONLY);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      throwError(captureFailed);
    }
    address_ = static_cast<const std::uint8_t*>(address);
    segment_ = xcb_generate_id(connection.get());
    const auto failure =
        connection.check(xcb_shm_attach_checked(connection.get(), segment_, id, 0));
    shmctl(id, IPC_RMID, nullptr);
    if (failure) {
      shmdt(address_);
      throwError(captureFailed);
    }
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;
  ~SharedSegment() {
    xcb_shm_detach(connection_.get(), segment_);
    xcb_flush(connection_.get());
    shmdt(address_);
  }

  xcb_shm_seg_t id() const { return segment_; }
  const std::uint8_t* address() const { return address_; }

 private:
  const XConnection& connection_;
  xcb_shm_seg_t segment_ = 0;
  const std::uint8_t* address_ = nullptr;
};

class XScreenCaptureStream final : public ScreenCaptureStream {
 public:
  XScreenCaptureStream(XConnection connection, ScreenDisplay display)
      : connection_(std::move(connection)),
        display_(std::move(display)),
        wakeUp_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        damageBase_(connection_.extensionEventBase(&xcb_damage_id).value_or(0)),
        randrBase_(connection_.extensionEventBase(&xcb_randr_id).value_or(0)),
        segment_(connection_, static_cast<std::size_t>(display_.pixelWidth) *
                                  static_cast<std::size_t>(display_.pixelHeight) * 4) {
    xcb_connection_t* c = connection_.get();
    if (!wakeUp_) throwError(captureFailed);
    xReply(connection_, xcb_damage_query_version_reply,
           xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION));
    damage_ = xcb_generate_id(c);
    if (connection_.check(xcb_damage_create_checked(c, damage_, connection_.root(),
                                                    XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)))
      throwError(captureFailed);
    xReply(connection_, xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5));
    xcb_randr_select_input(c, connection_.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    xcb_flush(c);
  }

  ~XScreenCaptureStream() override {
    xcb_damage_destroy(connection_.get(), damage_);
    xcb_flush(connection_.get());
  }

  const ScreenDisplay& display() const override { return display_; }

  int waitForChanges(Uptime deadline) override {
    int changes = 0;
    for (;;) {
      while (auto event = XReply<xcb_generic_event_t>(xcb_poll_for_event(connection_.get())))
        changes += handle(*event);
      if (!connection_.healthy()) throwError(captureFailed);
      if (changes > 0) {
        // The report level sends one event when the damage stops being empty: emptying it arms
        // the next.
        xcb_damage_subtract(connection_.get(), damage_, XCB_NONE, XCB_NONE);
        xcb_flush(connection_.get());
        return changes;
      }
      const Seconds left = deadline - currentUptime();
      if (left <= 0s) return 0;
      pollfd waits[] = {{xcb_get_file_descriptor(connection_.get()), POLLIN, 0},
                        {wakeUp_.get(), POLLIN, 0}};
      const int milliseconds = static_cast<int>(std::ceil(std::min(left, Seconds(60)) / 1ms));
      if (poll(waits, 2, milliseconds) < 0 && errno != EINTR) throwError(captureFailed);
      if (waits[1].revents != 0) {
        std::uint64_t count = 0;
        if (read(wakeUp_.get(), &count, sizeof count) < 0 && errno != EAGAIN)
          throwError(captureFailed);
        return 0;
      }
    }
  }

  ScreenPicture grab() override {
    auto image = xReply(connection_, xcb_shm_get_image_reply,
                        xcb_shm_get_image(connection_.get(), connection_.root(),
                                          static_cast<std::int16_t>(display_.x),
                                          static_cast<std::int16_t>(display_.y),
                                          static_cast<std::uint16_t>(display_.pixelWidth),
                                          static_cast<std::uint16_t>(display_.pixelHeight), ~0u,
                                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.id(), 0));
    // A resize that races the request makes it fail: only then is it the display's fault.
    if (!image) throwError(isUnchanged() ? captureFailed : displayChanged);
    return {.pixels = segment_.address(),
            .width = display_.pixelWidth,
            .height = display_.pixelHeight,
            .stride = display_.pixelWidth * 4,
            .time = currentUptime()};
  }

  void interrupt() override { ringDoorbell(wakeUp_.get()); }

 private:
  int handle(const xcb_generic_event_t& event) {
    const int type = event.response_type & 0x7f;
    if (damageBase_ != 0 && type == damageBase_ + XCB_DAMAGE_NOTIFY) {
      const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
      return intersects(notify.area, display_) ? 1 : 0;
    }
    if (randrBase_ != 0 && (type == randrBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                            type == randrBase_ + XCB_RANDR_NOTIFY)) {
      if (!isUnchanged()) throwError(displayChanged);
    }
    return 0;
  }

  bool isUnchanged() const {
    const auto displays = readRandRDisplays(connection_);
    if (!displays) return false;
    const auto now = findDisplay(*displays, display_.id);
    return now && now->x == display_.x && now->y == display_.y &&
           now->pixelWidth == display_.pixelWidth && now->pixelHeight == display_.pixelHeight;
  }

  XConnection connection_;
  ScreenDisplay display_;
  FileDescriptor wakeUp_;
  std::uint8_t damageBase_;
  std::uint8_t randrBase_;
  SharedSegment segment_;
  xcb_damage_damage_t damage_ = 0;
};

}  // namespace

const XConnection* XScreenCapture::shared() const {
  if (!connection_ || !connection_->healthy()) {
    known_.reset();
    connection_ = XConnection::open(display_);
    if (!connection_) return nullptr;
    xcb_connection_t* c = connection_->get();
    xReply(*connection_, xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5));
    xcb_randr_select_input(c, connection_->root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    xcb_flush(c);
  }
  // Only RandR sends this connection events; any of them may have changed the displays.
  while (XReply<xcb_generic_event_t>(xcb_poll_for_event(connection_->get()))) known_.reset();
  return &*connection_;
}

bool XScreenCapture::granted() const {
  const std::lock_guard guard(lock_);
  const XConnection* connection = shared();
  return connection != nullptr && canReadRoot(*connection);
}

std::optional<std::vector<ScreenDisplay>> XScreenCapture::displays() const {
  const std::lock_guard guard(lock_);
  const XConnection* connection = shared();
  if (connection == nullptr) return std::nullopt;
  if (!known_) known_ = readRandRDisplays(*connection);
  return known_;
}

std::unique_ptr<ScreenCaptureStream> XScreenCapture::open(std::uint32_t displayID) const {
  auto connection = XConnection::open(display_);
  if (!connection || !canReadRoot(*connection)) throwError(permissionDenied);
  if (!connection->hasExtension(&xcb_shm_id) || !connection->hasExtension(&xcb_damage_id) ||
      !connection->hasExtension(&xcb_randr_id) || !hasFourBytePixels(*connection))
    throwError(captureFailed);
  const auto displays = readRandRDisplays(*connection);
  if (!displays) throwError(captureFailed);
  auto display = findDisplay(*displays, displayID);
  if (!display) throwError(displayUnavailable);
  return std::make_unique<XScreenCaptureStream>(std::move(*connection), std::move(*display));
}

}  // namespace zavo
