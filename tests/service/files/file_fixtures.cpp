#include "file_fixtures.h"

#include <sys/mount.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zavo {

void writeFile(const std::filesystem::path& path, ByteView content) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(content.data()),
             static_cast<std::streamsize>(content.size()));
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TinyDisk::TinyDisk(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
    throw std::runtime_error("cannot mount a tmpfs here");
  mounted_ = true;
}

TinyDisk::~TinyDisk() {
  if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
}

}  // namespace zavo
