// What uploads and downloads share: their limits, the rule for file names, and their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/text_table.h"

namespace zavo {

namespace FileTransferLimits {

inline constexpr std::int64_t maximumBytes = 134'217'728;
inline constexpr std::int64_t chunkBytes = 131'072;
inline constexpr std::size_t maximumNameBytes = 200;
inline constexpr Seconds idleTimeout = 30s;
inline constexpr Seconds totalTimeout = 1'500s;

// Refuses a name that could leave its folder, hide the file or disguise its own spelling.
[[nodiscard]] bool validName(std::string_view name, std::size_t maximumByteCount);

}  // namespace FileTransferLimits

// A text of the table "Transfer", with the values inserted.
std::string transferMessage(std::string_view key, std::initializer_list<TextValue> values = {});

}  // namespace zavo
