// The login item as an XDG autostart entry: a desktop entry in the user's autostart folder, which
// the session starts at login. Main thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/login_item.h"

namespace zavo {

class AutostartLoginItem final : public LoginItem {
 public:
  struct Entry {
    // Usually $XDG_CONFIG_HOME/autostart; made when the item is first enabled.
    std::filesystem::path folder;
    // The file's name without ".desktop": the application's identifier.
    std::string identifier;
    std::string displayName;
    // An absolute path.
    std::filesystem::path executable;
  };

  explicit AutostartLoginItem(Entry entry);

  LoginItemStatus status() const override;
  void enable() override;
  void disable() override;

  std::filesystem::path file() const;
  // The desktop entry that `enable` writes.
  std::string contents() const;

 private:
  Entry entry_;
};

}  // namespace zavo
