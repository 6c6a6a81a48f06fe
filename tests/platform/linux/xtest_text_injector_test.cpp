#include "platform/linux/xtest_text_injector.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-x11.h>

#include <future>
#include <thread>

#include "base/error.h"
#include "platform/linux/keyboard_layout.h"
#include "platform/linux/xcb_xkb.h"
#include "platform/linux/xtest_permission.h"
#include "support/system.h"
#include "support/text_receivers.h"

namespace zavo {
namespace {

using Kind = TextReceiver::Kind;

struct Sample {
  const char* name;
  std::string text;
  // What a window shows, where that differs from the text: any line break arrives as one.
  std::string arrives = text;
};

const Sample ascii{"ASCII", "Hello, World! 0123 ~`@#$%^&*()_+-=[]{}|;':\",./<>?\\"};
const Sample whiteSpace{"tabs and line breaks", "a\tb\nc\r\nd\re\n", "a\tb\nc\nd\ne\n"};

const std::vector<Sample> samples = {
    ascii,
    {"Chinese", "你好，世界。敏捷的棕色狐狸跳过了懒狗！"},
    {"accented capitals", "ÉCOLE Été À Ça Ñandú Øre Æble Straße ÀÉÎÕÜ"},
    {"emoji", "😀👍🏽🎉❤️"},
    whiteSpace,
};

// More distinct characters than ten spare keys hold, so that they need many batches.
std::string manyChineseCharacters(int count) { return distinctChineseCharacters(count, 7); }

// A window that answers no ping has its keys back a moment after it read the last change.
bool keymapReturnsTo(const std::string& keymap) {
  return eventually([&] { return currentKeymap() == keymap; });
}

bool capsLockIsOn() { return shell("xset q").find("Caps Lock:   on") != std::string::npos; }

void setCapsLock(bool on) {
  if (capsLockIsOn() != on) shell("xdotool key Caps_Lock");
}

// Fills all but ten of the spare keycodes, as a keymap with few spare keys would.
void leaveTenSpareKeys() {
  const auto connection = XConnection::open();
  const auto spare = KeyboardLayout::read(*connection).spareKeys();
  std::string command = "xmodmap";
  for (std::size_t index = 10; index < spare.size(); ++index)
    command += " -e 'keycode " + std::to_string(spare[index]) + " = F35'";
  shell(command);
  EXPECT_EQ(KeyboardLayout::read(*XConnection::open()).spareKeys().size(), 10u);
}

void lockSecondGroup() {
  const auto connection = XConnection::open();
  ASSERT_TRUE(xkb_x11_setup_xkb_extension(connection->get(), 1, 0,
                                          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                          nullptr, nullptr));
  ASSERT_FALSE(connection->check(xcb_xkb_latch_lock_state_checked(
      connection->get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, 1, 0, 0, 0)));
}

std::pair<xcb_window_t, xcb_window_t> selectionOwners() {
  const auto connection = XConnection::open();
  const auto owner = [&](xcb_atom_t selection) {
    auto reply = xReply(*connection, xcb_get_selection_owner_reply,
                        xcb_get_selection_owner(connection->get(), selection));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  };
  return {owner(XCB_ATOM_PRIMARY), owner(connection->atom("CLIPBOARD"))};
}

class DeniedPermission final : public MacAccessibilityPermissionProvider {
 public:
  HelperAccessibilityPermission current() const override {
    return HelperAccessibilityPermission::denied;
  }
};

class Typing : public testing::Test {
 protected:
  void SetUp() override { resetKeyboard(); }
  void TearDown() override { resetKeyboard(); }

  static void resetKeyboard() {
    shell("setxkbmap -layout us");
    setCapsLock(false);
  }

  // Types the text and checks that exactly what arrives is added to what the receiver had, with
  // the keymap and the selections as they were.
  void type(const TextReceiver& receiver, const std::string& text, const std::string& arrives) {
    const std::string keymap = currentKeymap();
    const auto owners = selectionOwners();
    const std::string before = receiver.text();
    injector_.inject(text);
    EXPECT_TRUE(receiver.receives(before + arrives)) << receiver.text();
    EXPECT_TRUE(keymapReturnsTo(keymap));
    EXPECT_EQ(selectionOwners(), owners);
  }

  void typeEverySample(Kind kind) {
    const TextReceiver receiver(kind);
    for (const Sample& sample : samples) {
      SCOPED_TRACE(sample.name);
      type(receiver, sample.text, sample.arrives);
    }
  }

  // All samples in one text after `letters` of the layout, and many characters that the layout
  // lacks.
  void typeAllAtOnce(Kind kind, const std::string& letters = {}) {
    std::string text = letters, arrives = letters;
    for (const Sample& sample : samples) {
      text += sample.text;
      arrives += sample.arrives;
    }
    text += manyChineseCharacters(250);
    arrives += manyChineseCharacters(250);
    const TextReceiver receiver(kind);
    type(receiver, text, arrives);
  }

  XTestMacAccessibilityPermissionProvider permission_;
  XTestMacTextInjector injector_{permission_};
};

TEST_F(Typing, ArrivesExactlyInAQtEditor) { typeEverySample(Kind::editor); }
TEST_F(Typing, ArrivesExactlyInASlowEditor) { typeEverySample(Kind::slowEditor); }
// Xterm answers no ping, and reads a change of the keymap ahead of the keys queued before it.
TEST_F(Typing, ArrivesExactlyInXterm) {
  typeEverySample(Kind::terminal);
  typeAllAtOnce(Kind::terminal);
}

// On a busy machine xterm may get to its keys long after the server delivered them.
TEST_F(Typing, ArrivesExactlyInXtermThatRunsLate) {
  const TextReceiver receiver(Kind::terminal);
  const std::string keymap = currentKeymap();
  const std::string text = manyChineseCharacters(250);
  receiver.stop();
  auto typing = std::async(std::launch::async, [&] { injector_.inject(text); });
  // Longer than the typist gives a receiver to handle keys that it has taken in.
  typing.wait_for(5 * XTestMacTextInjector::silentReceiverHandling);
  receiver.resume();
  typing.get();
  EXPECT_TRUE(receiver.receives(text)) << receiver.text();
  EXPECT_TRUE(keymapReturnsTo(keymap));
}

// Stopped halfway, a text ends at its next key: what arrived is its start, the keymap is as it was,
// and no later text is typed.
TEST_F(Typing, StopsAtTheNextKeyAndLeavesTheKeymapAsItWas) {
  for (const Kind kind : {Kind::editor, Kind::terminal}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const TextReceiver receiver(kind);
    const std::string keymap = currentKeymap();
    const std::string text = manyChineseCharacters(6'000);
    XTestMacTextInjector injector(permission_);
    auto typing = std::async(std::launch::async, [&] { injector.inject(text); });
    // The editor shows its text only once the keys pause, so the lent keys tell that typing has
    // begun, and a moment later it is well under way.
    ASSERT_TRUE(eventually([&] { return currentKeymap() != keymap; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    injector.stop();
    try {
      typing.get();
      ADD_FAILURE() << "typed to the end";
    } catch (const Error<MacTextInjectionError>& error) {
      EXPECT_EQ(error.code(), MacTextInjectionError::injectionFailed);
    }
    EXPECT_EQ(currentKeymap(), keymap);
    std::string arrived = receiver.text();
    EXPECT_TRUE(eventually([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return std::exchange(arrived, receiver.text()) == receiver.text();
    }));
    EXPECT_LT(arrived.size(), text.size());
    EXPECT_TRUE(text.starts_with(arrived)) << "not as typed after " << arrived.size() << " bytes";
    EXPECT_THROW(injector.inject("a"), Error<MacTextInjectionError>);
    EXPECT_EQ(receiver.text(), arrived);
  }
}

TEST_F(Typing, ArrivesExactlyWithOnlyTenSpareKeys) {
  leaveTenSpareKeys();
  typeAllAtOnce(Kind::editor);
  typeAllAtOnce(Kind::slowEditor);
  typeAllAtOnce(Kind::terminal);
}

TEST_F(Typing, ArrivesExactlyWithCapsLockOn) {
  setCapsLock(true);
  typeAllAtOnce(Kind::editor);
  typeAllAtOnce(Kind::terminal);
  EXPECT_TRUE(capsLockIsOn());
}

TEST_F(Typing, ArrivesExactlyInOtherLayouts) {
  for (const auto& [layout, letters] : std::vector<std::pair<std::string, std::string>>{
           {"de", "Größe, Übel: äöü yz 1234"},
           {"fr", "àçèéù azerty 1234"},
           {"us,ru -option grp:alt_shift_toggle", "Hello, World!"}}) {
    SCOPED_TRACE(layout);
    shell("setxkbmap -layout " + layout);
    typeAllAtOnce(Kind::editor, letters);
    typeAllAtOnce(Kind::terminal, letters);
  }
  // The second group of the last layout, in which no key gives a Latin letter.
  lockSecondGroup();
  typeAllAtOnce(Kind::editor, "Привет, мир");
  leaveTenSpareKeys();
  typeAllAtOnce(Kind::terminal, "Привет, мир");
}

// Escape, Backspace and Delete are their keys, which an editor acts on as it does for the user's.
TEST_F(Typing, GivesEditingKeysAsTheKeyboardDoes) {
  const TextReceiver receiver(Kind::editor);
  const std::string keymap = currentKeymap();
  injector_.inject("你好X\b世\x1b\x7f");
  EXPECT_TRUE(receiver.receives("你好世")) << receiver.text();
  EXPECT_EQ(receiver.editingKeys(), "Backspace\nEscape\nDelete\n");
  EXPECT_EQ(currentKeymap(), keymap);
}

TEST_F(Typing, RefusesBeforeTypingWhatNoKeyTypes) {
  const TextReceiver receiver(Kind::editor);
  const std::string keymap = currentKeymap();
  using namespace std::string_view_literals;
  for (const std::string_view text :
       {"ok\x01"sv, "你\x1f"sv, "a\0b"sv, "\u0085"sv, "\xff"sv, "\xe4\xbd"sv}) {
    SCOPED_TRACE(testing::PrintToString(text));
    try {
      injector_.inject(text);
      ADD_FAILURE() << "typed";
    } catch (const Error<MacTextInjectionError>& error) {
      EXPECT_EQ(error.code(), MacTextInjectionError::injectionFailed);
    }
  }
  EXPECT_EQ(currentKeymap(), keymap);
  // What arrives after them shows that none of them left a character.
  type(receiver, "好", "好");
}

TEST_F(Typing, RefusesWhileAModifierIsHeld) {
  const TextReceiver receiver(Kind::editor);
  shell("xdotool keydown Control_L");
  EXPECT_THROW(injector_.inject("a你"), Error<MacTextInjectionError>);
  shell("xdotool keyup Control_L");
  type(receiver, "b你", "b你");
}

TEST(XTestPermission, IsGrantedByAServerThatOffersXTest) {
  const XTestMacAccessibilityPermissionProvider here;
  EXPECT_EQ(here.current(), HelperAccessibilityPermission::granted);
  EXPECT_EQ(XTestMacTextInjector(here).permission(), HelperAccessibilityPermission::granted);
  EXPECT_EQ(XTestMacAccessibilityPermissionProvider(":97").current(),
            HelperAccessibilityPermission::denied);
}

TEST(XTestPermission, WithoutItNothingIsTyped) {
  const DeniedPermission denied;
  XTestMacTextInjector injector(denied);
  EXPECT_EQ(injector.permission(), HelperAccessibilityPermission::denied);
  try {
    injector.inject("a");
    ADD_FAILURE() << "typed";
  } catch (const Error<MacTextInjectionError>& error) {
    EXPECT_EQ(error.code(), MacTextInjectionError::permissionDenied);
  }
}

}  // namespace
}  // namespace zavo
