// VantileDisplayProbe: prints the displays that are switched on as one JSON array, and with
// "mode" first switches our own canvas to another size. The exit status is the whole answer; on
// failure nothing is printed, and nothing is ever written to standard error.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "base/standard_descriptors.h"
#include "canvas/display_snapshot.h"
#include "canvas/own_display_identity.h"
#include "platform/linux/randr_displays.h"

namespace zavo {
namespace {

enum Exit : int {
  listed = 0,
  usage = 2,
  displaysUnreadable = 3,
  snapshotMissing = 4,
  tooLarge = 5,
  unexpected = 6,
  notANumber = 7,
  outOfRange = 8,
  badGeometry = 9,
  notOwnDisplay = 10,
  ownSnapshotMissing = 11,
  noSuchMode = 12,
  configurationUnavailable = 13,
  modeRefused = 14,
  configurationIncomplete = 15,
};

// The list has room for 32 displays; a full list could be missing some, so it counts as unreadable.
constexpr std::size_t displayListRoom = 32;

int list(Displays& displays) {
  std::vector<OnlineDisplay> online;
  try {
    online = displays.online();
  } catch (const Error<DisplaysError>&) {
    return displaysUnreadable;
  }
  if (online.size() >= displayListRoom) return displaysUnreadable;
  std::vector<DisplaySnapshot> snapshots;
  for (const OnlineDisplay& display : online) {
    auto snapshot = DisplaySnapshot::of(display);
    if (!snapshot) return snapshotMissing;
    snapshots.push_back(std::move(*snapshot));
  }
  Bytes output;
  try {
    output = encodeSnapshots(snapshots);
  } catch (const std::exception&) {
    return tooLarge;
  }
  if (output.size() > maximumSnapshotListBytes) return tooLarge;
  for (ByteView rest(output); !rest.empty();) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return unexpected;
    rest = rest.subspan(static_cast<std::size_t>(written));
  }
  return listed;
}

// Like strtoull: white space and one sign may lead, a minus negates modulo 2^64, and the digits
// must run to the end. An empty text is 0.
std::optional<std::uint64_t> unsignedNumber(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno == ERANGE || *end != '\0') return std::nullopt;
  return value;
}

int switchMode(Displays& displays, char** numbers) {
  std::uint64_t values[4];
  for (int index = 0; index < 4; ++index) {
    const auto value = unsignedNumber(numbers[index]);
    if (!value) return notANumber;
    values[index] = *value;
  }
  const auto [id, width, height, hiDPI] = values;
  if (id > UINT32_MAX || width > 2'560 || height > 2'560 || hiDPI > 1) return outOfRange;
  if (width < 320 || height < 320) return outOfRange;
  const std::uint64_t pixelWidth = width << hiDPI;
  const std::uint64_t pixelHeight = height << hiDPI;
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  if (pixelWidth > 4'096 || width % 2 != 0 || pixelHeight > 4'096 || height % 2 != 0 ||
      aspect < 0.4 || aspect > 3.0)
    return badGeometry;

  std::vector<OnlineDisplay> online;
  try {
    online = displays.online();
  } catch (const Error<DisplaysError>&) {
    return notOwnDisplay;
  }
  const auto display =
      std::ranges::find(online, static_cast<std::uint32_t>(id), &OnlineDisplay::id);
  if (display == online.end() || display->vendor != OwnDisplayIdentity::vendor ||
      display->product != OwnDisplayIdentity::product ||
      display->serial != OwnDisplayIdentity::serial(getuid()))
    return notOwnDisplay;
  const auto snapshot = DisplaySnapshot::of(*display);
  if (!snapshot) return ownSnapshotMissing;
  const bool current = snapshot->width == width && snapshot->height == height &&
                       snapshot->pixelWidth == pixelWidth && snapshot->pixelHeight == pixelHeight;
  if (!current) {
    std::optional<std::uint32_t> chosen;
    try {
      for (const DisplayModeInfo& mode : displays.modes(display->id))
        if (mode.usableForDesktop && std::uint64_t(mode.width) == width &&
            std::uint64_t(mode.height) == height && std::uint64_t(mode.pixelWidth) == pixelWidth &&
            std::uint64_t(mode.pixelHeight) == pixelHeight) {
          chosen = mode.id;
          break;
        }
    } catch (const Error<DisplaysError>&) {
    }
    if (!chosen) return noSuchMode;
    try {
      displays.setMode(display->id, *chosen);
    } catch (const Error<DisplaysError>& error) {
      return error.code() == DisplaysError::unavailable ? configurationUnavailable : modeRefused;
    }
  }
  return list(displays);
}

int run(int argc, char** argv) {
  RandRDisplays displays;
  if (argc == 1) return list(displays);
  if (argc == 6 && std::string_view(argv[1]) == "mode") return switchMode(displays, argv + 2);
  return usage;
}

}  // namespace
}  // namespace zavo

int main(int argc, char** argv) {
  // Else the display server's connection could become standard output and take the listing.
  if (!zavo::openMissingStandardDescriptors()) return zavo::unexpected;
  try {
    return zavo::run(argc, argv);
  } catch (...) {
    return zavo::unexpected;
  }
}
