// The user defaults as one JSON object in a file, replaced whole and atomically on every change,
// so that a crash leaves either the old settings or the new ones. Main thread.
//
// A text is a JSON string, a flag a boolean and a byte string {"data": "<base64>"}. Members of any
// other form are kept as they are but read as absent. A file that is not a JSON object is moved
// aside, never overwritten, and the settings start empty.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/user_defaults.h"

namespace zavo {

class JsonUserDefaults final : public UserDefaults {
 public:
  explicit JsonUserDefaults(std::filesystem::path file);
  ~JsonUserDefaults() override;

  // $XDG_CONFIG_HOME/com.brenquist.ZavoMacHelper/defaults.json, by default under ~/.config.
  static std::filesystem::path standardFile();

  std::optional<Value> value(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void remove(std::string_view key) override;

 private:
  struct Store;
  std::unique_ptr<Store> store_;
};

}  // namespace zavo
