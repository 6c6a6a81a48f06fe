#include "app/system/running_helper.h"

#include <gtest/gtest.h>

#include <csignal>

#include "crypto/random.h"
#include "support/samples.h"
#include "support/system.h"

namespace zavo {

std::string press(const std::string& name) {
  return shell("/usr/bin/python3 '" SOURCE_DIR "/tests/ui/views/press.py' ZavoMacHelper '" + name +
               "'");
}

namespace {

// Forgets what an earlier run of the helper on this desktop stored, and returns nothing, so that it
// can stand before the members.
int forget(RunningHelper::Start start) {
  if (start == RunningHelper::Start::fresh)
    shell(
        "secret-tool clear service com.brenquist.ZavoMacHelper; "
        "secret-tool clear service com.brenquist.ZavoMacHelper.lan-control-tls; "
        "rm -rf \"${XDG_CONFIG_HOME:-$HOME/.config}/com.brenquist.ZavoMacHelper\"");
  return 0;
}

}  // namespace

RunningHelper::RunningHelper(Start start)
    : forgotten(forget(start)),
      accessibilityBus(ChildProcess::start(
          {.program = "/usr/libexec/at-spi-bus-launcher", .arguments = {"--launch-immediately"}})),
      helper(ChildProcess::start({.program = helperProgram,
                                  .environment = {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}})) {}

std::optional<ChildExit> RunningHelper::terminate() {
  kill(helper.pid(), SIGTERM);
  return helper.waitUntil(currentUptime() + 10s);
}

bool RunningHelper::stopsInOrder() {
  const auto exit = terminate();
  return exit && exit->succeeded();
}

std::optional<SignedHelperMessage> signedReply(RawPeer& phone) {
  const auto envelope = phone.receive();
  if (!envelope) return std::nullopt;
  if (const auto* message = std::get_if<SignedHelperMessage>(&envelope->value)) return *message;
  return std::nullopt;
}

void pairByCode(RawPeer& phone, Device& device, bool leaveGuide) {
  if (leaveGuide) {
    EXPECT_EQ(press("跳过指引"), "pressed 跳过指引\n");
  }
  EXPECT_EQ(press("开启配对窗口（2 分钟）"), "pressed 开启配对窗口（2 分钟）\n");
  ASSERT_TRUE(phone.send(sample::frameOf({PairingHello{randomUuid(), device.identity}})));
  const auto challenge = phone.receive();
  ASSERT_TRUE(challenge);
  ASSERT_TRUE(std::holds_alternative<PairingChallenge>(challenge->value));
  device.session = std::get<PairingChallenge>(challenge->value);

  EXPECT_EQ(press("配对码一致，允许此设备"), "pressed 配对码一致，允许此设备\n");
  ASSERT_TRUE(phone.send(sample::frameOf({device.sign(HelperMessageType::pairingConfirm)})));
  const auto ack = signedReply(phone);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->messageType, HelperMessageType::ack);
}

}  // namespace zavo
