// Programs that take typed text and show what arrived: a Qt editor, the same editor made slow,
// and xterm. Each runs in a folder of its own and ends with its object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace zavo {

class TextReceiver {
 public:
  enum class Kind { editor, slowEditor, terminal };

  // Starts it and waits until its window has the keyboard focus.
  explicit TextReceiver(Kind kind);
  ~TextReceiver();

  TextReceiver(const TextReceiver&) = delete;
  TextReceiver& operator=(const TextReceiver&) = delete;

  // What has arrived so far, as UTF-8.
  std::string text() const;
  // The editing keys that an editor has seen, one name a line.
  std::string editingKeys() const;

  // Stops its process and lets it go on again, as a busy machine may leave it unscheduled.
  void stop() const;
  void resume() const;

  // Whether exactly `expected` arrives, given the time that a slow receiver needs.
  [[nodiscard]] bool receives(std::string_view expected) const;

 private:
  std::filesystem::path folder_;
  pid_t process_ = -1;
};

// `count` different Chinese characters, `step` code points apart, in UTF-8: a text that needs a
// spare key for each character and, past a few hundred, many batches of them.
std::string distinctChineseCharacters(int count, int step = 1);

// The X server's whole keymap, as xkbcomp writes it.
std::string currentKeymap();

}  // namespace zavo
