#include "ui/views/qr_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <qrcodegen/qrcodegen.hpp>

namespace zavo {

namespace {

std::optional<qrcodegen::QrCode> encode(std::string_view text) {
  if (text.size() > HelperQRView::maximumTextBytes) return std::nullopt;
  try {
    return qrcodegen::QrCode::encodeBinary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                           qrcodegen::QrCode::Ecc::MEDIUM);
  } catch (const qrcodegen::data_too_long&) {
    return std::nullopt;
  }
}

}  // namespace

int qrModules(std::string_view text) {
  const auto code = encode(text);
  return code ? code->getSize() + 8 : 0;
}

QImage qrImage(std::string_view text, int side) {
  const auto code = encode(text);
  if (!code) return {};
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
  resize();
  update();
}

void HelperQRView::resize() {
  const int modules = text_ ? qrModules(*text_) : 0;
  const int needed =
      static_cast<int>(std::ceil(modules * minimumModulePixels / devicePixelRatioF()));
  const int length = std::max(side, needed);
  if (width() != length) setFixedSize(length, length);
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
  const int pixels = static_cast<int>(std::lround(width() * ratio));
  if (image_.isNull() || image_.width() != pixels) {
    image_ = qrImage(*text_, pixels);
    image_.setDevicePixelRatio(ratio);
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setClipPath(square);
  painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace zavo
