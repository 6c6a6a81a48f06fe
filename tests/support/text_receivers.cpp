#include "support/text_receivers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/linux/x_connection.h"
#include "support/system.h"

extern char** environ;

namespace zavo {
namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Whether the window and the one with the keyboard focus belong to the same client.
bool hasFocus(const XConnection* connection, xcb_window_t window) {
  if (!connection) throw std::runtime_error("no X server");
  auto focus =
      xReply(*connection, xcb_get_input_focus_reply, xcb_get_input_focus(connection->get()));
  const std::uint32_t mask = xcb_get_setup(connection->get())->resource_id_mask;
  return focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT &&
         (focus->focus & ~mask) == (window & ~mask);
}

}  // namespace

TextReceiver::TextReceiver(Kind kind) {
  std::string pattern = (std::filesystem::temp_directory_path() / "receiver-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder");
  folder_ = pattern;
  const std::string ready = folder_ / "ready";
  const std::string text = folder_ / "text";

  std::vector<std::string> command;
  if (kind == Kind::terminal) {
    // Without canonical input every key reaches `cat` at once; a line break still arrives as one.
    command = {"env",
               "LC_ALL=C.UTF-8",
               "xterm",
               "-u8",
               "-e",
               "sh",
               "-c",
               "stty -icanon -echo && printf %s \"$WINDOWID\" > '" + ready + ".new' && mv '" +
                   ready + ".new' '" + ready + "' && exec cat > '" + text + "'"};
    std::ofstream(text).flush();
  } else {
    command = {TEXT_RECEIVER, ready, text};
    if (kind == Kind::slowEditor) command.emplace_back("3");
  }
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  if (posix_spawnp(&process_, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
    throw std::runtime_error("cannot start " + command[0]);

  if (!eventually([&] { return std::filesystem::exists(ready); }))
    throw std::runtime_error(command[0] + " did not start");
  // The window manager may leave the focus where it was, on the panel or nowhere, so the window
  // is given it once it is mapped.
  const auto window = static_cast<xcb_window_t>(std::stoul(contents(ready)));
  const auto connection = XConnection::open();
  const bool focused = eventually([&] {
    if (hasFocus(connection ? &*connection : nullptr, window)) return true;
    auto attributes = xReply(*connection, xcb_get_window_attributes_reply,
                             xcb_get_window_attributes(connection->get(), window));
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
      xcb_set_input_focus(connection->get(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // Asking the server a thousand times a second would slow down the very start it waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
  });
  if (!focused) throw std::runtime_error(command[0] + " did not get the focus");
}

TextReceiver::~TextReceiver() {
  kill(process_, SIGTERM);
  waitpid(process_, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TextReceiver::text() const { return contents(folder_ / "text"); }

std::string TextReceiver::editingKeys() const { return contents(folder_ / "text.keys"); }

void TextReceiver::stop() const { kill(process_, SIGSTOP); }

void TextReceiver::resume() const { kill(process_, SIGCONT); }

bool TextReceiver::receives(std::string_view expected) const {
  return eventually([&] { return text() == expected; });
}

std::string distinctChineseCharacters(int count, int step) {
  // The unified ideographs run from U+4E00 to U+9FFF.
  constexpr char32_t first = U'\u4e00', span = 0x5200;
  std::string text;
  for (int index = 0; index < count; ++index) {
    const char32_t character = first + static_cast<char32_t>(index * step) % span;
    text += static_cast<char>(0xe0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (character & 0x3f));
  }
  return text;
}

std::string currentKeymap() { return shell("xkbcomp -xkb \"$DISPLAY\" - 2>/dev/null"); }

}  // namespace zavo
