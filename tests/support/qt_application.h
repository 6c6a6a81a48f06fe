// The one Qt application of a test program, made on first use and kept until the program ends.
#pragma once

#include <QApplication>

namespace zavo {

QApplication& testApplication();

}  // namespace zavo
