// A long text typed for one device holds up nothing but that device's own later requests.
#include <gtest/gtest.h>

#include "core/requests/text_injection.h"
#include "crypto/random.h"
#include "running_helper.h"
#include "support/samples.h"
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

}  // namespace
}  // namespace zavo
