// Where the user's programs keep their files, by the XDG base directory rules.
#pragma once

#include <filesystem>

namespace zavo {

// $XDG_DATA_HOME, by default ~/.local/share. It need not exist yet.
std::filesystem::path userSupportFolder();

// $XDG_CONFIG_HOME, by default ~/.config. It need not exist yet.
std::filesystem::path userConfigFolder();

}  // namespace zavo
