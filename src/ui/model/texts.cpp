#include "ui/model/texts.h"

#include <array>

namespace zavo {
namespace {

constexpr std::array helperTable{
    TextEntry{"helper.route.existingDevice",
              "配对窗口已开启。已配对的 iPhone 无需重新配对，可直接连接。"},
    TextEntry{"helper.route.startPairing",
              "在 iPhone 的助手页面发起配对，然后核对两端显示的 6 位数字。"},
    TextEntry{"helper.route.enableThenPair",
              "先在下方开启配对窗口，再到 iPhone 的助手页面发起配对。"},
    TextEntry{"helper.route.checkConnection", "在 iPhone 上点“检查连接”，确认能连到这台 Mac。"},
};

}  // namespace

std::string helperLocalized(std::string_view key, std::initializer_list<TextValue> values) {
  return lookUpText(helperTable, key, values);
}

}  // namespace zavo
