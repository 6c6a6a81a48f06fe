// Whether the application starts when the user logs in. Main thread.
#pragma once

namespace zavo {

enum class LoginItemStatus {
  notRegistered,
  enabled,
  // Something is registered, but it could not be read.
  unreadable,
};

class LoginItem {
 public:
  virtual ~LoginItem() = default;

  virtual LoginItemStatus status() const = 0;

  // Both throw std::runtime_error, with a description of the cause, when the change cannot be made.
  virtual void enable() = 0;
  virtual void disable() = 0;
};

}  // namespace zavo
