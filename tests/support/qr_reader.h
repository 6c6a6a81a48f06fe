// Reads QR codes as a phone's camera would, from a picture of the screen or of a window.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace zavo {

// Every QR code that the picture shows, in the order found.
std::vector<std::string> readQRCodes(const QImage& picture);

// The same, from the whole screen now.
std::vector<std::string> readQRCodesOnScreen();

}  // namespace zavo
