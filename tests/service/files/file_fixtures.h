// Real folders for the file services: files written and read back, and a tiny disk that fills up.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "support/temporary_folder.h"

namespace zavo {

void writeFile(const std::filesystem::path& path, ByteView content);
Bytes readFile(const std::filesystem::path& path);
// The names in the folder, sorted, hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// A tmpfs of a few pages, mounted for one test. The private desktop gives the right to mount.
class TinyDisk {
 public:
  explicit TinyDisk(std::size_t bytes);
  ~TinyDisk();
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryFolder folder_;
  bool mounted_ = false;
};

}  // namespace zavo
