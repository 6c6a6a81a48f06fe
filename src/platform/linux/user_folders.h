// Where the user's programs keep their files, by the XDG base directory rules.
#pragma once

#include <filesystem>
#include <optional>

namespace zavo {

// $XDG_DATA_HOME, by default ~/.local/share. It need not exist yet.
std::filesystem::path userSupportFolder();

// $XDG_CONFIG_HOME, by default ~/.config. It need not exist yet.
std::filesystem::path userConfigFolder();

// The user's Downloads folder as the file manager names it (XDG_DOWNLOAD_DIR in user-dirs.dirs,
// by default ~/Downloads), which need not exist yet; absent when it is the home folder itself,
// which is how a user turns it off.
std::optional<std::filesystem::path> userDownloadsFolder();

}  // namespace zavo
