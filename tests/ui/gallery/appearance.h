// The light and the dark look that the windows are tried in, as a desktop would set them.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace zavo::appearance {

inline QPalette palette(bool dark) {
  if (!dark) return std::unique_ptr<QStyle>(QStyleFactory::create("Fusion"))->standardPalette();
  QPalette palette;
  const QColor window(45, 45, 48), base(30, 30, 32), text(235, 235, 240);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(58, 58, 62));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, QColor(64, 140, 220));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 125));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 125));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 125));
  return palette;
}

// The dark palette that a desktop of the KDE kind hands its programs (Breeze Dark), whose field
// colour is all but that of a dark card.
inline QPalette desktopDarkPalette() {
  QPalette palette;
  const QColor window(0x2a, 0x2e, 0x32), view(0x1b, 0x1e, 0x20), button(0x31, 0x36, 0x3b);
  const QColor text(0xfc, 0xfc, 0xfc), inactive(0x70, 0x7d, 0x8a);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, view);
  palette.setColor(QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  palette.setColor(QPalette::HighlightedText, text);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, inactive);
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, inactive);
  return palette;
}

inline void use(bool dark) { QApplication::setPalette(palette(dark)); }

}  // namespace zavo::appearance
