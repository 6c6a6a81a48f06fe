// The displays of an X server: its RandR outputs that are switched on. One owner, on one thread.
#pragma once

#include <memory>

#include "platform/displays.h"
#include "platform/linux/randr_screen.h"

namespace zavo {

class RandRDisplays : public Displays {
 public:
  // Connects when first asked, and again after the server has broken the connection.
  RandRDisplays() = default;

  std::vector<OnlineDisplay> online() override;
  std::vector<DisplayModeInfo> modes(std::uint32_t displayID) override;
  void setMode(std::uint32_t displayID, std::uint32_t modeID) override;
  void setOrigin(std::uint32_t displayID, std::int32_t x, std::int32_t y) override;

 private:
  RandRScreen& screen();

  std::optional<RandRScreen> screen_;
};

}  // namespace zavo
