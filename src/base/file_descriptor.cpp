#include "base/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zavo {

FileDescriptor::~FileDescriptor() {
  if (descriptor_ < 0) return;
  const int code = errno;
  ::close(descriptor_);
  errno = code;
}

int checkSystemCall(const char* name, int result) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), name);
  return result;
}

bool isResourceShortage(int code) {
  return code == EMFILE || code == ENFILE || code == ENOMEM || code == ENOBUFS;
}

}  // namespace zavo
