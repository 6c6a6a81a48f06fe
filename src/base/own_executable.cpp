#include "base/own_executable.h"

#include <system_error>

namespace zavo {

std::optional<std::filesystem::path> ownExecutableFolder() {
  std::error_code failure;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure || !executable.is_absolute()) return std::nullopt;
  return executable.parent_path();
}

}  // namespace zavo
