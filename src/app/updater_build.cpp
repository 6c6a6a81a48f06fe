#include "app/updater_build.h"

#include <cstdlib>
#include <string_view>

#include "app/build_information.h"

namespace zavo {
namespace {

// An empty value is one that the build does not declare.
std::optional<std::string> declared(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

HelperAppUpdater::Build helperUpdaterBuild() {
  using namespace HelperBuildInformation;
  const char* isolated = std::getenv("VANTILE_ISOLATED_PREVIEW");
  return {
      .declared = {declared(bundleIdentifier), declared(updateFeedURL), declared(updatePublicKey)},
      .builtIn = {bundleIdentifier, updateFeedURL, updatePublicKey},
      .isolated = isolated && std::string_view(isolated) == "1"};
}

}  // namespace zavo
