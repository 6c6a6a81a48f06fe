#include "ui/controls/branding.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/controls/text.h"
#include "ui/model/texts.h"

namespace zavo::VantileBranding {
namespace {

QPen roundPen(const QColor& colour, double width) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The face of the mark: a prompt chevron, a cursor bar and a smile, on the grid that `at` maps.
struct Face {
  QPointF chevron[3];
  QPointF bar[2];
  QPointF smile[4];
};

template <class Map>
QPainterPath facePath(const Face& face, Map at) {
  const auto point = [&](QPointF p) { return at(p.x(), p.y()); };
  QPainterPath path;
  path.moveTo(point(face.chevron[0]));
  path.lineTo(point(face.chevron[1]));
  path.lineTo(point(face.chevron[2]));
  path.moveTo(point(face.bar[0]));
  path.lineTo(point(face.bar[1]));
  path.moveTo(point(face.smile[0]));
  path.cubicTo(point(face.smile[1]), point(face.smile[2]), point(face.smile[3]));
  return path;
}

}  // namespace

QString appName() { return qt(helperLocalized("Vantile助手")); }
QString windowTitle() { return qt(helperLocalized("Vantile助手")); }
QString menuShowTitle() { return qt(helperLocalized("显示主界面")); }

void drawMark(QPainter& painter, const QRectF& outer) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::max(12.0, std::min(outer.width(), outer.height()));
  const QRectF d = outer.adjusted(side * 0.08, side * 0.10, -side * 0.08, -side * 0.10);
  const double w = d.width();
  const auto at = [&](double x, double y) {
    return QPointF(d.left() + x * d.width(), d.top() + y * d.height());
  };
  QPainterPath window;
  window.addRoundedRect(d, 0.15 * w, 0.15 * w);
  painter.fillPath(window, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
  painter.setPen(QPen(QColor::fromRgbF(0.65f, 0.82f, 0.95f), std::max(0.025 * w, 0.8)));
  painter.drawLine(at(0.03, 0.25), at(0.97, 0.25));
  painter.setPen(roundPen(QColor::fromRgbF(0, 0.80f, 0.87f), std::max(0.055 * w, 1.0)));
  painter.drawLine(at(0.15, 0.13), at(0.28, 0.13));

  const Face face{{{0.30, 0.39}, {0.40, 0.49}, {0.30, 0.59}},
                  {{0.60, 0.55}, {0.74, 0.55}},
                  {{0.26, 0.74}, {0.40, 0.93}, {0.62, 0.89}, {0.76, 0.71}}};
  painter.setPen(roundPen(QColor::fromRgbF(0.02f, 0.10f, 0.28f), std::max(0.065 * w, 1.2)));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(facePath(face, at));
  painter.restore();
}

void drawMenuMark(QPainter& painter, const QRectF& box, const QColor& ink) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double u = box.width() / 18;
  const auto at = [&](double a, double b) {
    return QPointF(box.left() + a * u, box.top() + b * u);
  };
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ink, 1.65 * u));
  painter.drawRoundedRect(QRectF(at(1, 1.8), QSizeF(16 * u, 14.4 * u)), 3 * u, 3 * u);
  painter.setPen(QPen(ink, 1.3 * u));
  painter.drawLine(at(1.8, 5.4), at(16.2, 5.4));
  const Face face{{{5, 7.5}, {7, 8.8}, {5, 10.1}},
                  {{10.6, 9.3}, {13, 9.3}},
                  {{5, 12.5}, {7, 14.2}, {11, 14.2}, {13, 12.5}}};
  painter.setPen(roundPen(ink, 1.7 * u));
  painter.drawPath(facePath(face, at));
  painter.restore();
}

QImage applicationIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double u = size / 1024.0;
  const QRectF base(100 * u, 100 * u, 824 * u, 824 * u);
  QPainterPath basePath;
  basePath.addRoundedRect(base, 185 * u, 185 * u);
  for (int layer = 0; layer < 4; ++layer)
    painter.fillPath(basePath.translated(0, (3 + layer * 3) * u), QColor(0, 0, 0, 18));
  QLinearGradient surface(base.topLeft(), base.bottomLeft());
  surface.setColorAt(0, QColor::fromRgbF(0.23f, 0.24f, 0.26f));
  surface.setColorAt(1, QColor::fromRgbF(0.09f, 0.10f, 0.115f));
  painter.fillPath(basePath, surface);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 3 * u));
  painter.drawRoundedRect(base.adjusted(2 * u, 2 * u, -2 * u, -2 * u), 183 * u, 183 * u);

  const QRectF c(262 * u, 300 * u, 500 * u, 424 * u);
  QPainterPath screen;
  screen.addRoundedRect(c, 70 * u, 70 * u);
  painter.fillPath(screen.translated(0, 6 * u), QColor(0, 0, 0, 50));
  painter.fillPath(screen, QColor::fromRgbF(0.86f, 0.88f, 0.90f));
  const auto at = [&](double x, double y) {
    return QPointF(c.left() + x * c.width(), c.top() + y * c.height());
  };
  painter.setPen(QPen(QColor::fromRgbF(0.58f, 0.85f, 1.0f, 0.55f), 10 * u));
  painter.drawLine(at(0, 0.25), at(1, 0.25));
  painter.setPen(roundPen(QColor::fromRgbF(0.58f, 0.85f, 1.0f), 26 * u));
  painter.drawLine(at(0.14, 0.125), at(0.27, 0.125));
  const Face face{{{0.30, 0.38}, {0.41, 0.48}, {0.30, 0.58}},
                  {{0.58, 0.54}, {0.72, 0.54}},
                  {{0.28, 0.73}, {0.40, 0.88}, {0.62, 0.88}, {0.74, 0.73}}};
  painter.setPen(roundPen(QColor::fromRgbF(0.08f, 0.10f, 0.13f), 34 * u));
  painter.drawPath(facePath(face, at));
  return image;
}

QIcon trayIcon(const QColor& ink) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QImage image(18 * scale, 18 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawMenuMark(painter, QRectF(0, 0, image.width(), image.height()), ink);
    painter.end();
    image.setDevicePixelRatio(scale);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

MarkView::MarkView(int side) {
  setFixedSize(side, side);
  setToolTip(appName());
  setAccessibleName(qt(helperLocalized("Vantile助手标志")));
}

void MarkView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawMark(painter, rect());
}

}  // namespace zavo::VantileBranding
