// Writes the application's icon, drawn by the same code as the windows' mark, as a PNG file.
//   draw_application_icon FILE SIZE
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <string>

#include "ui/controls/branding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE SIZE\n", argv[0]);
    return 64;
  }
  QGuiApplication application(argc, argv);
  const QImage icon = zavo::VantileBranding::applicationIcon(std::stoi(argv[2]));
  return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
