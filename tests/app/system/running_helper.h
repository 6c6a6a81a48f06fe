// The built helper on the private desktop, run as its owner would run it, with the accessibility
// bus through which a test presses its buttons as a screen reader would. The program has no switch
// that serves a test.
#pragma once

#include <optional>
#include <string>

#include "base/child_process.h"
#include "core/wire/signed_message.h"
#include "support/device.h"
#include "support/raw_peer.h"

namespace zavo {

inline const std::string helperProgram = BUILT_PROGRAMS "/ZavoMacHelper";
inline constexpr std::uint16_t plainPort = 5910;

// Presses the push button of the helper's windows with this accessible name; says what happened:
// "pressed NAME\n", or why not.
std::string press(const std::string& name);

struct RunningHelper {
  enum class Start {
    // As on a computer where it never ran: no key, no pairing, no setting.
    fresh,
    // With what it stored when it last ran.
    asLeft,
  };

  explicit RunningHelper(Start start = Start::fresh);

  // The helper's answer to SIGTERM, which should be an orderly stop.
  std::optional<ChildExit> terminate();
  // Whether SIGTERM ends it soon and with success.
  [[nodiscard]] bool stopsInOrder();

  int forgotten;
  ChildProcess accessibilityBus;
  ChildProcess helper;
};

// The next message of the helper, when it is a signed one.
std::optional<SignedHelperMessage> signedReply(RawPeer& phone);

// Pairs `device` by code over `phone`, with the owner opening the pairing window and approving
// through the home window's buttons. Leaves the setup guide first when `leaveGuide`.
void pairByCode(RawPeer& phone, Device& device, bool leaveGuide = true);

}  // namespace zavo
