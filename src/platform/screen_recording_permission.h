// Whether this process may see the screen; without it no capture starts. Any thread.
#pragma once

namespace zavo {

class MacScreenRecordingPermission {
 public:
  virtual ~MacScreenRecordingPermission() = default;
  virtual bool granted() const = 0;
};

}  // namespace zavo
