// The tray's icon: the one-colour mark on a round badge of the accent colour, which stands out on
// a light panel and on a dark one alike, whatever the panel's own colours. Main thread.
#pragma once

#include <QIcon>

namespace zavo {

QIcon trayMark();

}  // namespace zavo
