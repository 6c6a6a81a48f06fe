// Where this program's own file lies, so that it finds the programs installed beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace zavo {

// Nothing when the system cannot say.
std::optional<std::filesystem::path> ownExecutableFolder();

}  // namespace zavo
