#include "ui/controls/system_controls.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>
#include <utility>

#include "ui/controls/palette.h"

namespace zavo {
namespace {

// The family that holds the Simplified Chinese forms, asked for by name and first: the font
// system picks Han glyphs by the locale's language otherwise, and so draws Japanese forms under
// most locales. Every text is Chinese, and its punctuation (quotes, colons, the middle dot) takes
// Chinese forms only from this family; it holds Latin letters and digits too. The desktop's own
// families follow it for anything it lacks.
constexpr char simplifiedChinese[] = "Noto Sans CJK SC";

// Alerts name whole device IDs; narrower, the column breaks one over two lines.
constexpr int alertTextWidth = 420;

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

// GTK's switch for its accessibility bridge, and whether this program set it.
constexpr char noGtkBridge[] = "NO_AT_BRIDGE";
bool setNoGtkBridge = false;

}  // namespace

QFont helperFont(QFont font, double pointSize) {
  QStringList families = font.families();
  if (families.isEmpty()) families = {font.family()};
  families.removeAll(simplifiedChinese);
  families.prepend(simplifiedChinese);
  font.setFamilies(families);
  font.setPointSizeF(pointSize);
  return font;
}

HelperControlStyle::HelperControlStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void HelperControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  // Fusion draws these outlines a shade off the window colour, which is lost on a card. The
  // focus ring, drawn in the highlight colour, is left as it is.
  double radius = 0;
  switch (element) {
    case PE_IndicatorCheckBox: break;
    case PE_IndicatorRadioButton: radius = -1; break;
    case PE_PanelButtonCommand:
    case PE_FrameLineEdit: radius = 2; break;
    default: return;
  }
  if ((option->state & State_HasFocus) &&
      (element == PE_FrameLineEdit || (option->state & State_KeyboardFocusChange)))
    return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  QColor outline = colour(HelperColour::buttonBorder, isDark(option->palette));
  if (!(option->state & State_Enabled)) outline.setAlphaF(0.55f);
  painter->setPen(QPen(outline, 1));
  const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
  if (radius < 0)
    painter->drawEllipse(box);
  else if (radius == 0)
    painter->drawRect(box);
  else
    painter->drawRoundedRect(box, radius, radius);
  painter->restore();
}

void prepareSystemControls() {
  setNoGtkBridge = !qEnvironmentVariableIsSet(noGtkBridge);
  if (setNoGtkBridge) qputenv(noGtkBridge, "1");
}

void adoptSystemControls(QApplication& application) {
  if (std::exchange(setNoGtkBridge, false)) qunsetenv(noGtkBridge);
  QApplication::setStyle(new HelperControlStyle);
  QApplication::setFont(helperFont(QApplication::font(), helperBodyPointSize));
  // Every text of the windows is Chinese, so the toolkit's own are too, whatever the locale, and
  // so is what it formats itself: the sizes, dates and kinds of files in a file dialog. The C
  // library's locale stays the environment's, which numbers meant for programs never go through.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
  auto* translations = new QTranslator(&application);
  if (translations->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translations);
}

void styleAlert(QMessageBox& alert) {
  alert.setFont(helperFont(alert.font(), helperBodyPointSize));
  if (auto* message = alert.findChild<QLabel*>("qt_msgbox_label")) {
    QFont font = helperFont(message->font(), 15);
    font.setWeight(QFont::DemiBold);
    // No minimum width here: the alert measures the message by it to decide whether to wrap.
    message->setFont(font);
  }
  if (auto* detail = alert.findChild<QLabel*>("qt_msgbox_informativelabel"))
    detail->setMinimumWidth(alertTextWidth);
  alert.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
}

}  // namespace zavo
