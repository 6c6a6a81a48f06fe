#include "ui/controls/symbols.h"

#include <QFontDatabase>
#include <QPainter>
#include <algorithm>
#include <array>

namespace zavo {
namespace {

// Sorted by name. The comment is the glyph's name in the font.
constexpr std::array glyphs{
    SymbolGlyph{"antenna.radiowaves.left.and.right", 0xE8BF},  // settings_input_antenna
    SymbolGlyph{"arrow.clockwise", 0xE5D5},                    // refresh
    SymbolGlyph{"arrow.down.circle", 0xF181},                  // arrow_circle_down
    SymbolGlyph{"arrow.down.circle.fill", 0xF181},             // arrow_circle_down
    SymbolGlyph{"arrow.left.arrow.right", 0xE8D4},             // swap_horiz
    SymbolGlyph{"arrow.triangle.2.circlepath", 0xE627},        // sync
    SymbolGlyph{"bag", 0xF1CC},                                // shopping_bag
    SymbolGlyph{"book", 0xEA19},                               // menu_book
    SymbolGlyph{"checkmark.circle.fill", 0xE86C},              // check_circle
    SymbolGlyph{"checkmark.seal", 0xEF76},                     // verified
    SymbolGlyph{"checkmark.seal.fill", 0xEF76},                // verified
    SymbolGlyph{"checkmark.shield", 0xE8E8},                   // verified_user
    SymbolGlyph{"checkmark.shield.fill", 0xE8E8},              // verified_user
    SymbolGlyph{"chevron.backward", 0xE5CB},                   // chevron_left
    SymbolGlyph{"chevron.down", 0xE5CF},                       // expand_more
    SymbolGlyph{"circle", 0xE836},                             // radio_button_unchecked
    SymbolGlyph{"circle.dashed", 0xE40C},                      // panorama_fish_eye
    SymbolGlyph{"desktopcomputer", 0xE30A},                    // computer
    SymbolGlyph{"doc.on.doc", 0xE14D},                         // content_copy
    SymbolGlyph{"dot.radiowaves.left.and.right", 0xE1E2},      // wifi_tethering
    SymbolGlyph{"exclamationmark.circle.fill", 0xE000},        // error
    SymbolGlyph{"exclamationmark.folder.fill", 0xEB83},        // folder_off
    SymbolGlyph{"exclamationmark.shield", 0xF014},             // gpp_maybe
    SymbolGlyph{"exclamationmark.triangle.fill", 0xE002},      // warning
    SymbolGlyph{"folder", 0xE2C7},                             // folder
    SymbolGlyph{"folder.badge.plus", 0xE2CC},                  // create_new_folder
    SymbolGlyph{"folder.badge.questionmark", 0xE2C8},          // folder_open
    SymbolGlyph{"gearshape", 0xE8B8},                          // settings
    SymbolGlyph{"globe", 0xE80B},                              // public
    SymbolGlyph{"hand.point.up.left.fill", 0xE913},            // touch_app
    SymbolGlyph{"hourglass", 0xE88B},                          // hourglass_empty
    SymbolGlyph{"iphone", 0xE32C},                             // smartphone
    SymbolGlyph{"key.horizontal", 0xE0DA},                     // vpn_key
    SymbolGlyph{"key.horizontal.fill", 0xE0DA},                // vpn_key
    SymbolGlyph{"keyboard", 0xE312},                           // keyboard
    SymbolGlyph{"link", 0xE157},                               // link
    SymbolGlyph{"lock.slash.fill", 0xE641},                    // no_encryption
    SymbolGlyph{"minus.circle", 0xE15D},                       // remove_circle_outline
    SymbolGlyph{"network", 0xEB2F},                            // lan
    SymbolGlyph{"network.slash", 0xF1CA},                      // public_off
    SymbolGlyph{"paperplane", 0xE163},                         // send
    SymbolGlyph{"paperplane.fill", 0xE163},                    // send
    SymbolGlyph{"pause.circle.fill", 0xE035},                  // pause_circle_filled
    SymbolGlyph{"person.badge.plus", 0xE7FE},                  // person_add
    SymbolGlyph{"power", 0xE8AC},                              // power_settings_new
    SymbolGlyph{"qrcode", 0xEF6B},                             // qr_code
    SymbolGlyph{"qrcode.viewfinder", 0xF206},                  // qr_code_scanner
    SymbolGlyph{"questionmark.circle", 0xE8FD},                // help_outline
    SymbolGlyph{"rectangle.inset.filled", 0xEC08},             // screenshot_monitor
    SymbolGlyph{"rectangle.on.rectangle", 0xE3E0},             // filter_none
    SymbolGlyph{"slider.horizontal.3", 0xE429},                // tune
    SymbolGlyph{"speedometer", 0xE9E4},                        // speed
    SymbolGlyph{"switch.2", 0xE9F6},                           // toggle_on
    SymbolGlyph{"tray.and.arrow.down", 0xE168},                // move_to_inbox
    SymbolGlyph{"tray.and.arrow.down.fill", 0xE168},           // move_to_inbox
    SymbolGlyph{"video", 0xE04B},                              // videocam
    SymbolGlyph{"wifi", 0xE63E},                               // wifi
    SymbolGlyph{"wifi.slash", 0xE648},                         // wifi_off
    SymbolGlyph{"xmark", 0xE5CD},                              // close
    SymbolGlyph{"xmark.circle", 0xE888},                       // highlight_off
};

static_assert(std::ranges::is_sorted(glyphs, {}, &SymbolGlyph::name));

QString familyName() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    const auto families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString("Material Icons") : families.front();
  }();
  return family;
}

}  // namespace

std::span<const SymbolGlyph> symbolGlyphs() { return glyphs; }

std::optional<char32_t> glyphFor(std::string_view symbolName) {
  const auto found = std::ranges::lower_bound(glyphs, symbolName, {}, &SymbolGlyph::name);
  if (found == glyphs.end() || found->name != symbolName) return std::nullopt;
  return found->codepoint;
}

QFont symbolFont(double pixelSize) {
  QFont font(familyName());
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

void drawSymbol(QPainter& painter, const QRectF& box, std::string_view symbolName,
                const QColor& colour, double size) {
  const auto codepoint = glyphFor(symbolName);
  if (!codepoint) return;
  painter.save();
  painter.setFont(symbolFont(size));
  painter.setPen(colour);
  const char32_t text[] = {*codepoint};
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(text, 1));
  painter.restore();
}

}  // namespace zavo
