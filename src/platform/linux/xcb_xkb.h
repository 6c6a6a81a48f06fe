// XCB's header of the XKB extension, which names a field `explicit`, a word that C++ reserves.
#pragma once

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
