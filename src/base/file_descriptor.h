// The one owner of a file descriptor.
#pragma once

#include <utility>

namespace zavo {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes the result of a system call as it is: -1 makes an empty owner.
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  // Leaves errno alone, so that it still tells why the owner's scope was left.
  ~FileDescriptor();

  explicit operator bool() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

// Returns the result of a system call, or throws errno as a std::system_error if it is negative.
int checkSystemCall(const char* name, int result);

// Whether an errno value says that descriptors or kernel memory have run out, which may pass.
bool isResourceShortage(int code);

}  // namespace zavo
