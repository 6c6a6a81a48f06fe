// Writes the application's icon, drawn by the same code as the windows' mark, as a PNG file.
//   draw_application_icon FILE SIZE
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/controls/branding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE SIZE\n", argv[0]);
    return 64;
  }
  // A build has no session, and Qt wants a runtime folder: it gets one of its own for the moment,
  // rather than warning and leaving one in /tmp.
  const QTemporaryDir runtime;
  if (!std::getenv("XDG_RUNTIME_DIR") && runtime.isValid())
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  QGuiApplication application(argc, argv);
  const QImage icon = zavo::VantileBranding::applicationIcon(std::stoi(argv[2]));
  return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
