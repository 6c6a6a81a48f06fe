#include "support/system.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/clock.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator answers for the heap, and the C library's figures stay empty.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zavo {
namespace {

bool isRunning(const FileDescriptor& statusFile) {
  char status[256] = {};
  return pread(statusFile.get(), status, sizeof status - 1, 0) > 0 &&
         std::string_view(status).find(") R ") != std::string_view::npos;
}

}  // namespace

bool eventually(const std::function<bool()>& condition) {
  for (const Uptime deadline = currentUptime() + 30s; !condition();
       std::this_thread::sleep_for(1ms))
    if (currentUptime() > deadline) return false;
  return true;
}

std::string shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "re");
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::string output;
  for (int byte; (byte = std::fgetc(pipe)) != EOF;) output += static_cast<char>(byte);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
  return output;
}

std::size_t openDescriptorCount() {
  return static_cast<std::size_t>(
      std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd")));
}

bool busNameHasOwner(const std::string& name) {
  return shell(
             "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / "
             "org.freedesktop.DBus.NameHasOwner string:" +
             name)
             .find("true") != std::string::npos;
}

std::size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 usage = mallinfo2();
  return usage.uordblks + usage.hblkhd;
#endif
}

OtherThreads::OtherThreads() {
  for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task"))
    if (thread.path().filename() != std::to_string(gettid()))
      statusFiles_.emplace_back(open((thread.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC));
}

bool OtherThreads::fallAsleep() const {
  int quietLooks = 0;
  return eventually([&] {
    quietLooks = std::ranges::any_of(statusFiles_, isRunning) ? 0 : quietLooks + 1;
    return quietLooks == 20;
  });
}

DescriptorShortage::DescriptorShortage() {
  getrlimit(RLIMIT_NOFILE, &usual_);
  const rlimit none{.rlim_cur = 0, .rlim_max = usual_.rlim_max};
  checkSystemCall("setrlimit", setrlimit(RLIMIT_NOFILE, &none));
}

DescriptorShortage::~DescriptorShortage() { setrlimit(RLIMIT_NOFILE, &usual_); }

}  // namespace zavo
