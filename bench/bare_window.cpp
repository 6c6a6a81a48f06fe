// The yardstick of the helper's start: the smallest program of the same toolkit that shows a
// window, and ends on SIGTERM.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel window("Vantile");
  window.resize(840, 760);
  window.show();
  return QApplication::exec();
}
