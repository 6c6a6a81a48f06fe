// SHA-256 of bytes that arrive in pieces, such as a file on its way. Used by one owner at a time.
#pragma once

#include <memory>

#include "base/bytes.h"

namespace zavo {

class Sha256Stream {
 public:
  Sha256Stream();
  Sha256Stream(Sha256Stream&&) noexcept;
  Sha256Stream& operator=(Sha256Stream&&) noexcept;
  ~Sha256Stream();

  void add(ByteView bytes);
  // The digest of all that was added. The stream starts afresh afterwards.
  Bytes finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zavo
