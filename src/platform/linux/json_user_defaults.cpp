#include "platform/linux/json_user_defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/log.h"
#include "core/wire/wire_formats.h"
#include "platform/linux/user_folders.h"

namespace zavo {
namespace {

const Logger log("defaults");

// Writes, flushes and renames over the old file, so readers see one file or the other whole.
void replaceFile(const std::filesystem::path& file, std::string_view contents) {
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path temporary = file.string() + ".new";
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) throw UserDefaultsError("cannot create " + temporary.string());
  bool written = true;
  for (std::string_view rest = contents; written && !rest.empty();) {
    const ssize_t count = ::write(descriptor, rest.data(), rest.size());
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) rest.remove_prefix(static_cast<std::size_t>(count));
  }
  written = written && ::fsync(descriptor) == 0;
  ::close(descriptor);
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw UserDefaultsError("cannot write " + file.string());
  }
}

boost::json::object readObject(const std::filesystem::path& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) return {};
  const std::string contents{std::istreambuf_iterator<char>(input), {}};
  boost::system::error_code error;
  boost::json::value document = boost::json::parse(contents, error);
  if (!error && document.is_object()) return std::move(document.as_object());

  // Kept for the user to look at; the next change would otherwise destroy it.
  const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
  const auto aside = file.string() + ".damaged-" + std::to_string(stamp);
  std::error_code ignored;
  std::filesystem::rename(file, aside, ignored);
  log.error("The settings file was unreadable and has been moved aside");
  return {};
}

}  // namespace

struct JsonUserDefaults::Store {
  std::filesystem::path file;
  boost::json::object settings;
};

JsonUserDefaults::JsonUserDefaults(std::filesystem::path file)
    : store_(std::make_unique<Store>(Store{file, readObject(file)})) {}

JsonUserDefaults::~JsonUserDefaults() = default;

std::filesystem::path JsonUserDefaults::standardFile() {
  try {
    return userConfigFolder() / "com.brenquist.ZavoMacHelper" / "defaults.json";
  } catch (const std::runtime_error& error) {
    throw UserDefaultsError(error.what());
  }
}

std::optional<UserDefaults::Value> JsonUserDefaults::value(std::string_view key) const {
  const auto* member = store_->settings.if_contains(key);
  if (!member) return std::nullopt;
  if (member->is_string()) return Value(std::string(member->get_string()));
  if (member->is_bool()) return Value(member->get_bool());
  if (const auto* object = member->if_object(); object && object->size() == 1)
    if (const auto* data = object->if_contains("data"); data && data->is_string())
      if (auto bytes = HelperWireFormats::decodeBase64(data->get_string())) return Value(*bytes);
  return std::nullopt;
}

void JsonUserDefaults::set(std::string_view key, Value value) {
  boost::json::object changed = store_->settings;
  std::visit(
      [&](const auto& content) {
        using Kind = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Kind, Bytes>)
          changed[key] = boost::json::object{{"data", HelperWireFormats::base64(content)}};
        else
          changed[key] = content;
      },
      value);
  replaceFile(store_->file, boost::json::serialize(changed));
  store_->settings = std::move(changed);
}

void JsonUserDefaults::remove(std::string_view key) {
  if (!store_->settings.contains(key)) return;
  boost::json::object changed = store_->settings;
  changed.erase(key);
  replaceFile(store_->file, boost::json::serialize(changed));
  store_->settings = std::move(changed);
}

}  // namespace zavo
