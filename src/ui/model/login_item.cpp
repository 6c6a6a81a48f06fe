#include "ui/model/login_item.h"

#include <algorithm>

#include "ui/model/texts.h"

namespace zavo {
namespace {

using Tone = HelperUIStatusTone;
using State = HelperLoginItemState;
using Location = HelperAppInstallLocation;

bool isBlank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string join(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& component : components) path += "/" + component;
  return path;
}

}  // namespace

std::vector<std::string> standardizedComponents(std::string_view path, std::string_view home) {
  std::string expanded(path);
  if (path == "~" || path.starts_with("~/"))
    expanded = std::string(home) + std::string(path.substr(1));
  const bool absolute = expanded.starts_with('/');

  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= expanded.size()) {
    const std::size_t end = std::min(expanded.find('/', start), expanded.size());
    const std::string_view component = std::string_view(expanded).substr(start, end - start);
    if (component == "..") {
      if (absolute) {
        if (!components.empty()) components.pop_back();
      } else {
        components.emplace_back(component);
      }
    } else if (!component.empty() && component != ".") {
      components.emplace_back(component);
    }
    start = end + 1;
  }
  return components;
}

bool isDescendant(std::string_view path, std::string_view base, std::string_view home) {
  const auto inner = standardizedComponents(path, home);
  const auto outer = standardizedComponents(base, home);
  return outer.size() < inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

HelperAppInstallLocation classifyInstallLocation(std::optional<std::string_view> bundlePath,
                                                 std::string_view homeDirectory) {
  if (!bundlePath || isBlank(*bundlePath)) return Location::unknown;
  const auto components = standardizedComponents(*bundlePath, homeDirectory);
  if (components.empty()) return Location::unknown;
  const std::string path = join(components);
  for (std::string_view system : {"/Applications", "/usr", "/opt"})
    if (isDescendant(path, system)) return Location::applications;
  const std::string home = join(standardizedComponents(homeDirectory, homeDirectory));
  for (std::string_view own : {"/Applications", "/.local"})
    if (isDescendant(path, home + std::string(own))) return Location::userApplications;
  return Location::elsewhere;
}

HelperLoginItemPresentation loginItemPresentation(HelperLoginItemState state,
                                                  HelperAppInstallLocation location,
                                                  const std::optional<std::string>& error) {
  const bool valid = isValidApplicationLocation(location);
  if (error && !error->empty()) {
    const bool changeable =
        state == State::disabled || state == State::enabled || state == State::requiresApproval;
    return {
        *error, true, true, valid && changeable, Tone::blocked, "exclamationmark.triangle.fill"};
  }

  const auto row = [](std::string_view text, bool recheck, bool settings, bool toggle, Tone tone,
                      std::string symbol) {
    return HelperLoginItemPresentation{helperLocalized(text), recheck, settings, toggle, tone,
                                       std::move(symbol)};
  };
  const std::string_view unknownPlace = "无法确认助手位置或登录项状态；请重新检查。";
  switch (state) {
    case State::enabled:
      return row("已开启，登录 Mac 后自动打开", false, false, true, Tone::ready, "checkmark.seal");
    case State::disabled:
      if (valid)
        return row("未开启；需要时可在本机打开“开机自启动”。", false, false, true, Tone::neutral,
                   "power");
      if (location == Location::elsewhere)
        return row("当前不在安装位置；请先把 Vantile助手安装到 /usr、/opt 或 ~/.local 下。", false,
                   false, false, Tone::attention, "folder.badge.questionmark");
      return row(unknownPlace, true, true, false, Tone::neutral, "questionmark.circle");
    case State::requiresApproval:
      return row("等待系统允许；请在登录项设置中允许 Vantile助手。", false, true, valid,
                 Tone::attention, "exclamationmark.circle.fill");
    case State::notFound:
      if (valid)
        return row("系统尚未识别登录项；请重新检查，或打开登录项设置查看。", true, true, false,
                   Tone::attention, "exclamationmark.circle.fill");
      if (location == Location::elsewhere)
        return row("登录项不可用：请先把 Vantile助手安装到 /usr、/opt 或 ~/.local 下。", false,
                   false, false, Tone::attention, "folder.badge.questionmark");
      return row(unknownPlace, true, true, false, Tone::neutral, "questionmark.circle");
    case State::unavailable: break;
  }
  return row("无法确认登录项状态；请重新检查或打开登录项设置。", true, true, false, Tone::neutral,
             "questionmark.circle");
}

}  // namespace zavo
