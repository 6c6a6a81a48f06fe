// Typing many characters that the layout lacks, each of which needs a spare key, into a real
// window: the helper's injector against xdotool at its default pace, into the same kind of window
// (a Qt editor, the same made slow, or xterm, which answers no ping), with all spare keycodes or
// only ten. The time runs until the whole text has arrived, or, where it never does, until it stops
// growing.
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "comparison.h"
#include "platform/linux/keyboard_layout.h"
#include "platform/linux/xtest_permission.h"
#include "platform/linux/xtest_text_injector.h"
#include "support/system.h"
#include "support/text_receivers.h"

extern char** environ;

namespace zavo {
namespace {

using Clock = std::chrono::steady_clock;
// One round: on the private desktop, a Qt window started just after xdotool has typed is never
// mapped, which no later round survives.
constexpr int rounds = 1;
// How long a text that is not yet the expected one must stay unchanged to count as final.
constexpr auto settled = std::chrono::seconds(2);

struct Outcome {
  double microseconds = 0;
  bool exact = false;
  std::size_t arrived = 0;
};

// Starts the typing, then watches the receiver until its text is complete or stops changing.
Outcome timeTyping(const TextReceiver& receiver, const std::string& expected,
                   const std::function<void()>& typing) {
  const auto start = Clock::now();
  typing();
  auto lastChange = Clock::now();
  std::string text = receiver.text();
  while (text != expected && Clock::now() - lastChange < settled) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string now = receiver.text();
    if (now != text) lastChange = Clock::now();
    text = std::move(now);
  }
  const auto end = text == expected ? Clock::now() : lastChange;
  return {std::chrono::duration<double, std::micro>(end - start).count(), text == expected,
          static_cast<std::size_t>(std::ranges::count_if(
              text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; }))};
}

void runXdotool(const std::string& text) {
  std::string program = "xdotool", verb = "type", end = "--", argument = text;
  char* arguments[] = {program.data(), verb.data(), end.data(), argument.data(), nullptr};
  pid_t process;
  if (posix_spawnp(&process, "xdotool", nullptr, nullptr, arguments, environ) != 0)
    throw std::runtime_error("cannot start xdotool");
  waitpid(process, nullptr, 0);
}

double median(std::vector<double> values) {
  std::ranges::nth_element(values, values.begin() + std::ssize(values) / 2);
  return values[values.size() / 2];
}

// Fills all but ten of the spare keycodes, as a keymap with few spare keys would.
void leaveTenSpareKeys() {
  const auto spare = KeyboardLayout::read(*XConnection::open()).spareKeys();
  std::string command = "xmodmap";
  for (std::size_t index = 10; index < spare.size(); ++index)
    command += fmt::format(" -e 'keycode {} = F35'", spare[index]);
  shell(command);
}

// `lineLength` characters to a line when it is not zero, as paragraphs come.
void typeChinese(benchmark::State& state, TextReceiver::Kind kind, int characterCount,
                 bool tenSpareKeys, int lineLength = 0) {
  // A known layout, as users have one. The X server's keymap from before any is set sends Qt
  // into reading the keymap over and over.
  shell("setxkbmap -layout us");
  if (tenSpareKeys) leaveTenSpareKeys();
  const int perLine = lineLength > 0 ? lineLength : characterCount;
  std::string text;
  for (int begin = 0; begin < characterCount; begin += perLine) {
    if (begin > 0) text += '\n';
    // Distinct across the lines too, each character three bytes.
    const int end = std::min(characterCount, begin + perLine);
    text += distinctChineseCharacters(end, 3).substr(3 * static_cast<std::size_t>(begin));
  }
  std::optional<XTestMacAccessibilityPermissionProvider> permission;
  std::optional<XTestMacTextInjector> injector;
  std::vector<double> ours, theirs;
  bool oursExact = true;
  auto worstXdotool = static_cast<std::size_t>(characterCount);
  bool xdotoolExact = true;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const Outcome subject = timeTyping(TextReceiver(kind), text, [&] {
        if (!injector) injector.emplace(permission.emplace());
        injector->inject(text);
      });
      const Outcome yardstick = timeTyping(TextReceiver(kind), text, [&] { runXdotool(text); });
      ours.push_back(subject.microseconds);
      theirs.push_back(yardstick.microseconds);
      oursExact = oursExact && subject.exact;
      xdotoolExact = xdotoolExact && yardstick.exact;
      worstXdotool = std::min(worstXdotool, yardstick.arrived);
    }
  }
  state.SetLabel(fmt::format("xdotool type; exact: ours {}, xdotool {}", oursExact ? "yes" : "NO",
                             xdotoolExact ? "yes" : fmt::format("no ({} chars)", worstXdotool)));
  state.counters["subject"] = median(ours);
  state.counters["yardstick"] = median(theirs);
  // The target holds for a window of a common toolkit, which shows when it has its keys. A slow
  // one takes its 3 ms a key whoever types, and xterm shows nothing, so that its keycodes are
  // rebound only after a bound has passed.
  if (kind == TextReceiver::Kind::editor) state.counters["limit"] = 0.2;
}

// One character a request, as a phone sends what its owner types: the median time from the request
// until the character has arrived, over requests one after another.
void typeOneCharacterAtATime(benchmark::State& state, TextReceiver::Kind kind) {
  shell("setxkbmap -layout us");
  constexpr int requests = 21;
  const std::string text = distinctChineseCharacters(requests, 3);
  XTestMacAccessibilityPermissionProvider permission;
  XTestMacTextInjector injector(permission);
  std::vector<double> ours, theirs;
  bool oursExact = true, xdotoolExact = true;
  const auto typeEach = [&](const std::function<void(const std::string&)>& type,
                            std::vector<double>& times, bool& exact) {
    const TextReceiver receiver(kind);
    // Each character of the text is three bytes.
    for (std::size_t end = 3; end <= text.size(); end += 3) {
      const Outcome outcome =
          timeTyping(receiver, text.substr(0, end), [&] { type(text.substr(end - 3, 3)); });
      times.push_back(outcome.microseconds);
      exact = exact && outcome.exact;
    }
  };
  for (auto _ : state) {
    typeEach([&](const std::string& character) { injector.inject(character); }, ours, oursExact);
    typeEach(runXdotool, theirs, xdotoolExact);
  }
  state.SetLabel(fmt::format("xdotool type, the same; exact: ours {}, xdotool {}",
                             oursExact ? "yes" : "NO", xdotoolExact ? "yes" : "no"));
  state.counters["subject"] = median(ours);
  state.counters["yardstick"] = median(theirs);
}

const bool chinese = [] {
  using Kind = TextReceiver::Kind;
  const auto typing = [](Kind kind, int count, bool ten) {
    return [=](benchmark::State& state) { typeChinese(state, kind, count, ten); };
  };
  addRow("Type 1,000 Chinese characters", typing(Kind::editor, 1000, false), 1);
  for (const auto& [kind, receiver] :
       {std::pair{Kind::editor, "a Qt window"}, std::pair{Kind::terminal, "xterm"}}) {
    const Kind each = kind;
    addRow(
        fmt::format("Type one Chinese character into {}, median of 21 (target 40 ms)", receiver),
        [each](benchmark::State& state) { typeOneCharacterAtATime(state, each); }, 1);
    // A Qt editor lays a paragraph out anew for every key, which a single line of 20,000 would
    // make take minutes whoever types.
    addRow(
        fmt::format("Type 20,000 Chinese characters in lines of 100 into {} (target 11 s)",
                    receiver),
        [each](benchmark::State& state) { typeChinese(state, each, 20'000, false, 100); }, 1);
  }
  for (const auto& [kind, receiver] :
       {std::pair{Kind::slowEditor, "a slow Qt window"}, std::pair{Kind::terminal, "xterm"}})
    for (const int count : {300, 1000})
      for (const bool ten : {false, true})
        addRow(fmt::format("Type {} Chinese characters into {}{}", count == 1000 ? "1,000" : "300",
                           receiver, ten ? ", 10 keys" : ""),
               typing(kind, count, ten), 1);
  return true;
}();

}  // namespace
}  // namespace zavo
