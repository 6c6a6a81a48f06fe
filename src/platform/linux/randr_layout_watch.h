// Keeps the displays side by side while a canvas is shown, whoever changes them. Another program
// that switches a mode or moves a display leaves a gap before the canvas or lays it over another
// display; RandR tells every client that asks, and the displays are then lined up again as our
// own changes line them up (`RandRScreen::lineUp`), the screen their bounding box.
//
// Its own thread and connection. Made, held and ended on one other thread, the canvas's owner,
// which ends it before it takes the canvas away.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/file_descriptor.h"
#include "platform/linux/randr_screen.h"

namespace zavo {

class RandRLayoutWatch {
 public:
  // Watches while `canvas`, an output, is shown. Nothing without a display server that offers
  // RandR.
  static std::unique_ptr<RandRLayoutWatch> start(xcb_randr_output_t canvas);

  // Stops at once, held or not, cutting short any wait for the server.
  ~RandRLayoutWatch();
  RandRLayoutWatch(const RandRLayoutWatch&) = delete;
  RandRLayoutWatch& operator=(const RandRLayoutWatch&) = delete;

  // While one lives the watch changes nothing, so that a change of the owner's is not disturbed
  // halfway; what changed meanwhile is looked at once it is let go. One at a time.
  class Hold {
   public:
    explicit Hold(RandRLayoutWatch& watch);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    RandRLayoutWatch& watch_;
  };

 private:
  enum class Wait { spoke, quiet, stop };

  RandRLayoutWatch(RandRScreen screen, std::uint8_t eventBase, FileDescriptor doorbell,
                   xcb_randr_output_t canvas);

  void run();
  // Takes the events that have come; true when one says that the screen changed.
  bool takeEvents();
  // Waits for the server to say more, at most `limit`, or forever without one.
  Wait waitForServer(std::optional<std::chrono::milliseconds> limit);
  // Waits until the owner holds the watch no longer; false once it is to stop.
  bool takeTurn();
  void endTurn();
  // Lines the displays up in its turn, unless they lie as they did when it last looked or as
  // they should. False once it is to stop.
  bool tidy();

  RandRScreen screen_;
  std::uint8_t eventBase_;
  FileDescriptor doorbell_;
  xcb_randr_output_t canvas_;

  std::mutex lock_;
  std::condition_variable turns_;
  bool held_ = false;
  bool tidying_ = false;
  bool stopping_ = false;

  // The CRTCs and the screen as the last look left them. Our own changes bring notifications too,
  // and a look that finds this again does nothing, so that they set off no further change.
  struct Arrangement {
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    std::map<xcb_randr_crtc_t, RandRCrtc> crtcs;
    bool operator==(const Arrangement&) const = default;
  };
  std::optional<Arrangement> left_;

  std::thread thread_;
};

}  // namespace zavo
