#include "ui/views/qr_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <qrcodegen/qrcodegen.hpp>

namespace zavo {

QImage qrImage(std::string_view text, int side) {
  if (text.size() > HelperQRView::maximumTextBytes) return {};
  std::optional<qrcodegen::QrCode> code;
  try {
    code = qrcodegen::QrCode::encodeBinary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                           qrcodegen::QrCode::Ecc::MEDIUM);
  } catch (const qrcodegen::data_too_long&) {
    return {};
  }
  const int modules = code->getSize() + 8;
  const int scale = std::max(1, side / modules);
  const int origin = static_cast<int>(std::floor((side - modules * scale) * 0.5));

  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < code->getSize(); ++y)
    for (int x = 0; x < code->getSize(); ++x)
      if (code->getModule(x, y))
        for (int dy = 0; dy < scale; ++dy) {
          const int row = origin + (y + 4) * scale + dy;
          if (row < 0 || row >= side) continue;
          auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
          for (int dx = 0; dx < scale; ++dx) {
            const int column = origin + (x + 4) * scale + dx;
            if (column >= 0 && column < side) line[column] = qRgb(0, 0, 0);
          }
        }
  return image;
}

HelperQRView::HelperQRView(const QString& accessibleName) {
  setFixedSize(side, side);
  setAccessibleName(accessibleName);
}

void HelperQRView::setText(std::optional<std::string> text) {
  text_ = std::move(text);
  image_ = QImage();
  update();
}

bool HelperQRView::hasCode() const { return text_ && text_->size() <= maximumTextBytes; }

void HelperQRView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(square, Qt::white);
  if (!hasCode()) return;

  const double ratio = devicePixelRatioF();
  const int pixels = static_cast<int>(std::lround(side * ratio));
  if (image_.isNull() || image_.width() != pixels) {
    image_ = qrImage(*text_, pixels);
    image_.setDevicePixelRatio(ratio);
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setClipPath(square);
  painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace zavo
