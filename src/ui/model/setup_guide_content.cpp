#include "ui/model/setup_guide_content.h"

#include "ui/model/texts.h"

namespace zavo {
namespace {

using Content = HelperSetupGuideContent;

std::vector<std::string> lookedUp(std::initializer_list<std::string_view> keys) {
  std::vector<std::string> texts;
  for (std::string_view key : keys) texts.push_back(helperLocalized(key));
  return texts;
}

}  // namespace

std::optional<HelperSetupGuideContent> guideContentFromRaw(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<Content>(raw);
}

std::string title(HelperSetupGuideContent step) {
  switch (step) {
    case Content::sharing: return helperLocalized("准备屏幕共享");
    case Content::nearby: return helperLocalized("在 iPhone 找到这台 Mac");
    case Content::permissions: return helperLocalized("可选功能与远程连接");
    case Content::pairing: break;
  }
  return helperLocalized("配对助手（可选）");
}

std::string nextTitle(HelperSetupGuideContent step) {
  return helperLocalized(step == Content::pairing ? "完成准备指引" : "下一步");
}

std::vector<std::string> bullets(HelperSetupGuideContent step) {
  switch (step) {
    case Content::sharing:
      return lookedUp({
          "普通屏幕共享不需要 Vantile助手，也不需要配对。",
          "在这台 Mac 打开“系统设置”>“通用”>“共享”，开启“屏幕共享”。",
          "在“屏幕共享”的允许列表中，只加入你要使用的账户。",
          "共享开关打开后，回到 iPhone 继续。这里的“共享”指 macOS 屏幕共享，不是文件共享。",
      });
    case Content::nearby:
      return lookedUp({
          "让 iPhone 与这台 Mac 连接同一个 Wi-Fi 或有线局域网。",
          "在 iPhone 的“添加 Mac”页面等待这台 Mac 出现在附近的搜索结果中。",
          "搜索结果会直接带入下一步；找不到时再用页面中的手动填写地址。",
          "普通屏幕共享不依赖 Vantile助手；需要文字输入、增强视频或文件传输时再连接助手。",
      });
    case Content::permissions:
      return lookedUp({
          "辅助功能只用于把 iPhone 发送的文字输入到当前 "
          "app；未授权不影响屏幕共享，只影响文字发送。",
          "屏幕录制用于把 Mac 画面传到 iPhone 的增强视频；暂不开启也可以继续使用普通屏幕共享。",
          "打开对应设置，将 "
          "Vantile助手拖入右侧应用列表并开启开关；如果系统要求，请退出并重新打开助手。",
          "需要同网助手连接时，点“打开助手连接设置”；跨网络再使用两端均已安装的 Tailscale。",
      });
    case Content::pairing: break;
  }
  return lookedUp({
      "同一局域网：在控制台点“扫码配对…”，再用 iPhone 的“连接助手”扫描二维码。",
      "异地（Tailscale）：在控制台点“开启配对窗口（2 分钟）”，再到 iPhone 的助手页面发起配对。",
      "两种方式都会在两端显示同一个 6 位数字。一致时才点“配对码一致，允许此设备”，不一致请拒绝。",
      "扫码本身不会建立信任，允许后才会；允许也不代表已显示画面，请在 iPhone 点“检查连接”确认。",
      "每台设备下的“解除配对…”只移除该设备；“撤销全部配对…”才会移除所有设备。",
  });
}

std::string HelperSetupGuideLinks::appStoreShareText() {
  return helperLocalized("Tailscale for iPhone 链接：") + std::string(iphoneAppStore);
}

}  // namespace zavo
