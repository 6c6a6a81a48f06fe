// The card of one paired phone: its tile, its name over a status chip, and its revoke button. The
// name is the phone's own label, shown literally. Main thread.
#pragma once

#include "ui/controls/hardware_button.h"
#include "ui/controls/surfaces.h"
#include "ui/controls/symbol_tile.h"
#include "ui/controls/text.h"
#include "ui/model/snapshot.h"

namespace zavo {

class HelperDeviceCardView : public HelperInsetCard {
 public:
  explicit HelperDeviceCardView(HelperUIPeer peer);

  const HelperUIPeer& peer() const { return peer_; }
  HelperHardwareButton& revokeButton() { return *revokeButton_; }
  const HelperStatusChip& chip() const { return *chip_; }

  // The button works only while neither this device nor every device is being revoked.
  void apply(bool revoking, bool globallyRevoking);

 private:
  HelperUIPeer peer_;
  HelperHardwareButton* revokeButton_;
  HelperSymbolTile* symbolTile_;
  HelperLabel* nameLabel_;
  HelperStatusChip* chip_;
};

}  // namespace zavo
