// Makes the controls that come with the toolkit (check boxes, pop-ups, text fields, the buttons
// and lists of its alerts and file dialogs) part of the same look as the windows' own: one type
// scale, Simplified Chinese glyph forms whatever the locale, the toolkit's own texts in Chinese,
// and outlines that stand out from every surface in light and dark. Main thread.
#pragma once

#include <QFont>
#include <QProxyStyle>

class QApplication;
class QMessageBox;

namespace zavo {

// The size of body text, which the toolkit's controls take as theirs.
inline constexpr double helperBodyPointSize = 13;

// A font of `pointSize` whose Han characters take their Simplified Chinese forms.
QFont helperFont(QFont font, double pointSize);

// The style of every window: Fusion, whose control outlines are redrawn in the palette's button
// border, so that an unchecked box or an empty field can be seen on a dark card too.
class HelperControlStyle : public QProxyStyle {
 public:
  HelperControlStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Call just before the application is made. On some desktops Qt takes its look from GTK, and GTK
// then starts its own accessibility bridge in this process, which hides every window from screen
// readers behind an application without children. GTK is asked not to, until
// `adoptSystemControls`, so that the programs this one starts keep theirs.
void prepareSystemControls();

// Installs the style, the application's font, the toolkit's Chinese texts and its Chinese
// formatting. Call once, after the application is made and before any window.
void adoptSystemControls(QApplication& application);

// Gives an alert the windows' type scale, a text column wide enough for a device ID, and a
// title bar without maximising: an alert has one size.
void styleAlert(QMessageBox& alert);

}  // namespace zavo
