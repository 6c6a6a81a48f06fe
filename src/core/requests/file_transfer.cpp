#include "core/requests/file_transfer.h"

#include "base/unicode.h"

namespace zavo {

bool FileTransferLimits::validName(std::string_view name, std::size_t maximumByteCount) {
  return !name.empty() && !name.starts_with('.') && name.size() <= maximumByteCount &&
         name.find_first_of("/\\:") == std::string_view::npos && isFreeOfControlCharacters(name);
}

std::string transferMessage(std::string_view key, std::initializer_list<TextValue> values) {
  // Every transfer text is shown as it is written.
  return lookUpText(/*table=*/{}, key, values);
}

}  // namespace zavo
