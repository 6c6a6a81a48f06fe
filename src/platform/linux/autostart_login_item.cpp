#include "platform/linux/autostart_login_item.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "base/file_descriptor.h"

namespace zavo {
namespace {

// Far more than any entry needs; a bigger file is not ours.
constexpr std::size_t largestEntry = 64 * 1024;

// The program as the Exec key wants it: quoted, with the characters that stay special inside
// quotes escaped, and then escaped once more as a string value of a desktop entry.
std::string execValue(const std::filesystem::path& executable) {
  std::string quoted = "\"";
  for (char character : executable.string()) {
    if (character == '"' || character == '`' || character == '$' || character == '\\')
      quoted += '\\';
    if (character == '%') quoted += '%';
    quoted += character;
  }
  quoted += '"';
  std::string value;
  for (char character : quoted) {
    if (character == '\\') value += '\\';
    value += character;
  }
  return value;
}

// The value of `key` in the entry's main group, as it stands in the file.
std::optional<std::string> valueOf(std::string_view contents, std::string_view key) {
  std::istringstream lines{std::string(contents)};
  bool inMainGroup = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('[')) {
      inMainGroup = line == "[Desktop Entry]";
    } else if (inMainGroup && line.starts_with(key)) {
      std::string_view rest = std::string_view(line).substr(key.size());
      while (rest.starts_with(' ')) rest.remove_prefix(1);
      if (!rest.starts_with('=')) continue;
      rest.remove_prefix(1);
      while (rest.starts_with(' ')) rest.remove_prefix(1);
      return std::string(rest);
    }
  }
  return std::nullopt;
}

void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    checkSystemCall("write", static_cast<int>(written));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(Entry entry) : entry_(std::move(entry)) {
  if (!entry_.executable.is_absolute())
    throw std::invalid_argument("the login item needs an absolute path");
}

std::filesystem::path AutostartLoginItem::file() const {
  return entry_.folder / (entry_.identifier + ".desktop");
}

std::string AutostartLoginItem::contents() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         entry_.displayName + "\nExec=" + execValue(entry_.executable) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus AutostartLoginItem::status() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(file(), error);
  if (error == std::errc::no_such_file_or_directory) return LoginItemStatus::notRegistered;
  if (error || size > largestEntry) return LoginItemStatus::unreadable;
  std::ifstream stream(file(), std::ios::binary);
  std::string contents(size, '\0');
  if (!stream.read(contents.data(), static_cast<std::streamsize>(size)))
    return LoginItemStatus::unreadable;

  // Desktop settings switch an entry off with either key rather than removing it. An entry that
  // starts some other program, such as a copy elsewhere, is not this one's.
  if (valueOf(contents, "Hidden") == "true" ||
      valueOf(contents, "X-GNOME-Autostart-enabled") == "false" ||
      valueOf(contents, "Exec") != execValue(entry_.executable))
    return LoginItemStatus::notRegistered;
  return LoginItemStatus::enabled;
}

void AutostartLoginItem::enable() {
  const std::string text = contents();
  if (entry_.executable.string().find_first_of("\n\r") != std::string::npos ||
      entry_.displayName.find_first_of("\n\r") != std::string::npos)
    throw std::invalid_argument("a line break cannot stand in a desktop entry");
  std::filesystem::create_directories(entry_.folder);

  // Written beside the entry and renamed over it, so that the session never reads half of one.
  std::string draft = (entry_.folder / ("." + entry_.identifier + ".XXXXXX")).string();
  const FileDescriptor descriptor(checkSystemCall("mkstemp", mkostemp(draft.data(), O_CLOEXEC)));
  try {
    writeAll(descriptor.get(), text);
    checkSystemCall("fsync", fsync(descriptor.get()));
    std::filesystem::rename(draft, file());
  } catch (...) {
    unlink(draft.c_str());
    throw;
  }
}

void AutostartLoginItem::disable() { std::filesystem::remove(file()); }

}  // namespace zavo
