#include "app/windows/tray_mark.h"

#include <QPainter>

#include "ui/controls/branding.h"
#include "ui/controls/palette.h"

namespace zavo {

QIcon trayMark() {
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 64}) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A thin light rim keeps the badge apart from a panel of nearly its own colour.
    const QRectF badge(0.5, 0.5, side - 1.0, side - 1.0);
    painter.setPen(QPen(QColor(255, 255, 255, 210), side / 16.0));
    painter.setBrush(colour(HelperColour::accent, false));
    painter.drawEllipse(badge);
    const double inset = side * 0.2;
    VantileBranding::drawMenuMark(painter, badge.adjusted(inset, inset, -inset, -inset), Qt::white);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace zavo
