// The fixed content of the four setup-guide steps and the links the guide opens or copies. Any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavo {

enum class HelperSetupGuideContent { sharing, nearby, permissions, pairing };

std::optional<HelperSetupGuideContent> guideContentFromRaw(int raw);

std::string title(HelperSetupGuideContent step);
std::vector<std::string> bullets(HelperSetupGuideContent step);
// The next button's title on this step.
std::string nextTitle(HelperSetupGuideContent step);

namespace HelperSetupGuideLinks {

inline constexpr std::string_view macDownload = "https://tailscale.com/download/mac";
inline constexpr std::string_view macInstall = "https://tailscale.com/kb/1016/install-mac";
inline constexpr std::string_view iphoneAppStore =
    "https://apps.apple.com/app/tailscale/id1470499037";

// The looked-up label followed directly by the App Store address.
std::string appStoreShareText();

}  // namespace HelperSetupGuideLinks

}  // namespace zavo
