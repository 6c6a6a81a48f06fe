// A QR code on a white rounded square, 240 wide. The code is drawn with a whole number of device
// pixels per module, so that it stays sharp at any scale, and with at least three: a long text
// would otherwise get one pixel per module, which no camera reads, so the square grows for it.
// Main thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

namespace zavo {

// Error correction "M", a quiet zone of 4 modules, `side` device pixels square; a null image for a
// text of more than 1,024 UTF-8 bytes.
QImage qrImage(std::string_view text, int side);
// The modules across the code with its quiet zone; 0 for a text that cannot be encoded.
int qrModules(std::string_view text);

class HelperQRView : public QWidget {
 public:
  static constexpr int side = 240;
  static constexpr int minimumModulePixels = 3;
  static constexpr std::size_t maximumTextBytes = 1024;

  explicit HelperQRView(const QString& accessibleName);

  // Absent clears the code; a text too long to encode leaves the white square.
  void setText(std::optional<std::string> text);
  const std::optional<std::string>& text() const { return text_; }
  // Whether a code is drawn.
  bool hasCode() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void resize();

  std::optional<std::string> text_;
  QImage image_;
};

}  // namespace zavo
