// A long text typed for one device holds up nothing but that device's own later requests, and
// quitting holds up for none.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

#include "core/requests/text_injection.h"
#include "crypto/random.h"
#include "running_helper.h"
#include "support/samples.h"
#include "support/system.h"
#include "support/text_receivers.h"

namespace zavo {
namespace {

TEST(HelperTyping, AnswersOtherDevicesWhileALongTextIsTypedAndTheTextsOwnNextRequestAfterIt) {
  RunningHelper running;
  PairedPhone typist(1), other(2, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TextReceiver terminal(TextReceiver::Kind::terminal);

  std::string text;
  for (int character = 0; character < 4'000; ++character) text += "你";
  // A terminal that is not scheduled holds the typing up until it runs again, since the typist
  // waits for it to read the keymap behind its keys: the text is still being typed however quickly
  // the terminal would take it.
  terminal.stop();
  const Uuid textID = randomUuid();
  ASSERT_TRUE(typist.phone.send(sample::frameOf({typist.device.sign(
      HelperMessageType::textInjection, TextInjectionRequest(textID, text), textID)})));
  ASSERT_TRUE(
      typist.phone.send(sample::frameOf({typist.device.sign(HelperMessageType::healthRequest)})));

  EXPECT_TRUE(answersHealth(other.phone, other.device));
  EXPECT_LT(terminal.text().size(), text.size()) << "the other device was answered meanwhile";
  terminal.resume();

  const auto typed = signedReply(typist.phone);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->requestID, textID);
  EXPECT_EQ(typed->messageType, HelperMessageType::ack);
  if (!terminal.receives(text)) {
    const std::string arrived = terminal.text();
    ADD_FAILURE() << arrived.size() << " of " << text.size() << " bytes arrived, "
                  << (text.starts_with(arrived) ? "each as typed" : "not as typed");
  }
  const auto health = signedReply(typist.phone);
  ASSERT_TRUE(health);
  EXPECT_EQ(health->messageType, HelperMessageType::healthResponse);
  EXPECT_TRUE(running.stopsInOrder());
}

// The owner quits while a long text is typed into xterm: the helper is gone from the process table
// at once, what arrived is the start of the text, the keymap is as it was and the device's
// connection has ended.
TEST(HelperTyping, QuittingStopsALongTextAtItsNextKeyAndLeavesTheKeyboardAsItWas) {
  using Quit = std::function<void(RunningHelper&)>;
  const std::pair<const char*, Quit> ways[] = {
      {"SIGTERM", [](RunningHelper& helper) { kill(helper.pid(), SIGTERM); }},
      {"SIGINT", [](RunningHelper& helper) { kill(helper.pid(), SIGINT); }},
      {"the menu", [](RunningHelper&) { EXPECT_EQ(press("退出"), "pressed 退出\n"); }},
  };
  // As many different characters as a text can hold, so that the spare keys are rebound all along.
  const std::string text = distinctChineseCharacters(20'000);
  for (const auto& [way, quit] : ways) {
    SCOPED_TRACE(way);
    shell("setxkbmap -layout us");
    const std::string keymap = currentKeymap();
    RunningHelper running;
    PairedPhone typist;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TextReceiver terminal(TextReceiver::Kind::terminal);
    const Uuid textID = randomUuid();
    ASSERT_TRUE(typist.phone.send(sample::frameOf({typist.device.sign(
        HelperMessageType::textInjection, TextInjectionRequest(textID, text), textID)})));
    ASSERT_TRUE(eventually([&] { return terminal.text().size() > 3'000; }));

    quit(running);
    const auto asked = currentUptime();
    EXPECT_TRUE(eventually([&] { return !isAlive(running.pid()); }));
    EXPECT_LE(currentUptime() - asked, 500ms) << "the helper was still running";
    const auto exit = running.awaitExit();
    EXPECT_TRUE(exit && exit->succeeded());

    // What xterm got comes to rest once the keys already sent are in; nothing follows.
    std::string arrived = terminal.text();
    EXPECT_TRUE(eventually([&] {
      std::this_thread::sleep_for(300ms);
      const std::string before = std::exchange(arrived, terminal.text());
      return before == arrived;
    }));
    EXPECT_LT(arrived.size(), text.size()) << "the text was typed to its end";
    EXPECT_TRUE(text.starts_with(arrived)) << "not as typed after " << arrived.size() << " bytes";
    EXPECT_EQ(currentKeymap(), keymap);
    // A text that was cut short is not acknowledged, and the connection ends with the helper.
    for (auto envelope = typist.phone.receive(); envelope; envelope = typist.phone.receive()) {
      if (const auto* message = std::get_if<SignedHelperMessage>(&envelope->value)) {
        EXPECT_NE(message->messageType, HelperMessageType::ack) << "the text was acknowledged";
      }
    }
    EXPECT_NE(typist.phone.awaitEnd(), RawPeer::Ending::none);
  }
}

}  // namespace
}  // namespace zavo
