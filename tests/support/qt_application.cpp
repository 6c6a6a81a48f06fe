#include "support/qt_application.h"

namespace zavo {

QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "zavo-test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

}  // namespace zavo
