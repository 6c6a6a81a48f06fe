// Virtual displays on an X server: a spare RandR output, given a mode of the asked size.
//
// A spare output is one that reports no monitor, or one that we used before; a monitor that is
// merely switched off is never taken. Each display keeps its own connection, which owns the
// selection that claims the output, so the display cannot outlive its process. One owner, on one
// thread.
#pragma once

#include <optional>

#include "platform/linux/randr_screen.h"
#include "platform/virtual_display.h"

namespace zavo {

class RandRVirtualDisplays : public VirtualDisplays {
 public:
  std::optional<std::string> unavailableReason() override;
  std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor) override;
};

}  // namespace zavo
