// The symbols of the interface, drawn as glyphs of the Material Design icon font. Each symbol name
// of the views has a glyph here; an unknown name draws nothing. Main thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <optional>
#include <span>
#include <string_view>

class QPainter;

namespace zavo {

struct SymbolGlyph {
  std::string_view name;
  char32_t codepoint;
};

std::span<const SymbolGlyph> symbolGlyphs();
std::optional<char32_t> glyphFor(std::string_view symbolName);

// The icon font at a size in pixels (device-independent).
QFont symbolFont(double pixelSize);

// Centres the glyph in `box`, `size` pixels tall.
void drawSymbol(QPainter& painter, const QRectF& box, std::string_view symbolName,
                const QColor& colour, double size);

}  // namespace zavo
