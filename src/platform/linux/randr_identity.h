// What names a RandR output, shared by everyone here who lists displays: the display that the
// display controller lists is then the display that a capture shows. Any thread, one connection
// each.
#pragma once

#include <string_view>
#include <vector>

#include <xcb/randr.h>

#include "base/bytes.h"
#include "base/uuid.h"
#include "platform/linux/x_connection.h"

namespace zavo {

// The same for as long as the output keeps its connector's name and its monitor.
Uuid randrDisplayUuid(std::string_view outputName, ByteView edid);

// The property `atom` of each output, asked for together. Missing ones are empty.
std::vector<Bytes> randrOutputProperties(const XConnection& connection,
                                         const std::vector<xcb_randr_output_t>& outputs,
                                         xcb_atom_t atom);

}  // namespace zavo
