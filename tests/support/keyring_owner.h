// The private desktop's keyring as its owner and the desktop's other programs use it: locked and
// unlocked from outside the program under test, with the desktop's own program that asks for the
// password. Needs the private desktop.
#pragma once

#include <cstddef>

#include "base/child_process.h"

namespace zavo {

// Whether the default collection is unlocked, as another program on the bus sees it.
[[nodiscard]] bool keyringIsUnlocked();
void lockKeyring();
// With the desktop's password, from a connection of its own, as the desktop's keyring tool does:
// no prompt is answered.
void unlockKeyringElsewhere();

// The program through which the keyring asks for its password, for as long as this lives. Nobody
// answers it: a prompt stays up until the service hears otherwise.
class KeyringPrompter {
 public:
  KeyringPrompter();

  // Whether a window asks to unlock the keyring.
  [[nodiscard]] static bool showsPrompt();
  // How many prompts the service has made and not yet ended.
  [[nodiscard]] static std::size_t promptsOfTheService();

 private:
  ChildProcess prompter_;
};

}  // namespace zavo
