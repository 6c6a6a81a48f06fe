// The product's names and its mark, drawn as vectors, so that it is sharp at any scale. Main
// thread.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace zavo::VantileBranding {

QString appName();
QString windowTitle();
QString menuShowTitle();

// The coloured mark of the window headers, into `box`.
void drawMark(QPainter& painter, const QRectF& box);
// The one-colour mark of the tray, on an 18-unit grid, in `ink`.
void drawMenuMark(QPainter& painter, const QRectF& box, const QColor& ink);
// The drawn application icon, `size` pixels square.
QImage applicationIcon(int size);
QIcon trayIcon(const QColor& ink);

// A square view that draws the coloured mark at its size.
class MarkView : public QWidget {
 public:
  explicit MarkView(int side);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zavo::VantileBranding
