#include "platform/linux/spare_key_bindings.h"

#include "platform/linux/xcb_xkb.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "base/error.h"
#include "base/log.h"
#include "platform/linux/typed_text.h"
#include "platform/text_injector.h"

namespace zavo {
namespace {

const Logger logger("typing");

// The canonical key types have fixed indices in every XKB keymap.
constexpr std::uint8_t alphabeticType = 2;
constexpr std::size_t symbolMapHeader = sizeof(xcb_xkb_key_sym_map_t);

std::uint16_t symbolCount(const std::vector<std::uint8_t>& map) {
  xcb_xkb_key_sym_map_t header;
  std::memcpy(&header, map.data(), symbolMapHeader);
  return header.nSyms;
}

std::vector<std::uint8_t> symbolMap(std::uint32_t level1, std::uint32_t level2) {
  const xcb_xkb_key_sym_map_t header{
      .kt_index = {alphabeticType, alphabeticType, alphabeticType, alphabeticType},
      .groupInfo = 1,
      .width = 2,
      .nSyms = 2};
  std::vector<std::uint8_t> map(symbolMapHeader + 2 * sizeof(std::uint32_t));
  std::memcpy(map.data(), &header, symbolMapHeader);
  std::memcpy(map.data() + symbolMapHeader, &level1, sizeof level1);
  std::memcpy(map.data() + symbolMapHeader + sizeof level1, &level2, sizeof level2);
  return map;
}

}  // namespace

SpareKeyBindings::SpareKeyBindings(const XConnection& connection, std::vector<xcb_keycode_t> keys,
                                   std::size_t sets, bool withMark)
    : connection_(connection), keys_(std::move(keys)), withMark_(withMark && !keys_.empty()) {
  sets = std::max<std::size_t>(sets, 1);
  const std::span forSets = std::span(keys_).first(keys_.size() - (withMark_ ? 1 : 0));
  for (std::size_t set = 0; set < sets; ++set)
    sets_.push_back(forSets.subspan(set * forSets.size() / sets, (set + 1) * forSets.size() / sets -
                                                                     set * forSets.size() / sets));
  if (keys_.empty()) return;
  xcb_connection_t* x = connection_.get();
  const auto count = static_cast<std::uint8_t>(keys_.back() - keys_.front() + 1);
  auto reply = xReply(connection_, xcb_xkb_get_map_reply,
                      xcb_xkb_get_map(x, XCB_XKB_ID_USE_CORE_KBD, 0, XCB_XKB_MAP_PART_KEY_SYMS, 0,
                                      0, keys_.front(), count, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  if (!reply || reply->nKeySyms != count) throwError(MacTextInjectionError::injectionFailed);
  minimumKeycode_ = reply->minKeyCode;
  maximumKeycode_ = reply->maxKeyCode;

  // The reply holds nothing but the symbol maps that were asked for.
  const auto* cursor = static_cast<const std::uint8_t*>(xcb_xkb_get_map_map(reply.get()));
  const auto* end = reinterpret_cast<const std::uint8_t*>(reply.get()) + sizeof(*reply) +
                    std::size_t{reply->length} * 4 - 8;
  for (std::uint8_t key = 0; key < count; ++key) {
    if (end - cursor < static_cast<std::ptrdiff_t>(symbolMapHeader))
      throwError(MacTextInjectionError::injectionFailed);
    SymbolMap map(cursor, cursor + symbolMapHeader);
    const std::size_t size = symbolMapHeader + 4 * std::size_t{symbolCount(map)};
    if (end - cursor < static_cast<std::ptrdiff_t>(size))
      throwError(MacTextInjectionError::injectionFailed);
    map.assign(cursor, cursor + size);
    original_.push_back(std::move(map));
    cursor += size;
  }
  current_ = original_;
}

std::size_t SpareKeyBindings::capacity() const {
  std::size_t smallest = keys_.size();
  for (const auto set : sets_) smallest = std::min(smallest, set.size());
  return 2 * smallest;
}

SpareKeyBindings::~SpareKeyBindings() {
  if (!lent_) return;
  try {
    restore();
  } catch (const std::exception&) {
    logger.error("The keymap could not be restored after typing");
  }
}

void SpareKeyBindings::bind(std::size_t set, std::u32string_view characters) {
  const std::span keys = sets_.at(set);
  if (keys.empty()) return;
  const std::size_t first = keys.front() - keys_.front();
  const std::size_t count = keys.back() - keys.front() + 1u;
  // Keys of the set that this batch leaves free are given back as they were.
  for (std::size_t offset = first; offset < first + count; ++offset)
    current_[offset] = original_[offset];
  for (std::size_t index = 0; index < keys.size() && 2 * index < characters.size(); ++index) {
    const xkb_keysym_t level1 = keysymTyping(characters[2 * index]);
    // A lone last character fills both levels.
    const xkb_keysym_t level2 =
        2 * index + 1 < characters.size() ? keysymTyping(characters[2 * index + 1]) : level1;
    current_[keys[index] - keys_.front()] = symbolMap(level1, level2);
  }
  lent_ = true;
  write(keys.front(), std::span(current_).subspan(first, count));
}

void SpareKeyBindings::mark() {
  if (!withMark_) throwError(MacTextInjectionError::injectionFailed);
  SymbolMap& map = current_.back();
  map = map == original_.back() ? symbolMap(XKB_KEY_VoidSymbol, XKB_KEY_VoidSymbol)
                                : original_.back();
  lent_ = true;
  write(keys_.back(), std::span(current_).last(1));
}

void SpareKeyBindings::restore() {
  if (keys_.empty()) return;
  write(keys_.front(), original_);
  current_ = original_;
  lent_ = false;
}

void SpareKeyBindings::write(xcb_keycode_t first, std::span<const SymbolMap> maps) const {
  std::vector<std::uint8_t> values;
  std::size_t symbols = 0;
  for (const SymbolMap& map : maps) {
    values.insert(values.end(), map.begin(), map.end());
    symbols += symbolCount(map);
  }
  const auto cookie = xcb_xkb_set_map_checked(
      connection_.get(), XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_KEY_SYMS, 0, minimumKeycode_,
      maximumKeycode_, 0, 0, first, static_cast<std::uint8_t>(maps.size()),
      static_cast<std::uint16_t>(symbols), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      values.data());
  if (const auto error = connection_.check(cookie)) {
    logger.error("The server refused to bind keys: error {} of request {}.{}", error->code,
                 error->majorOpcode, error->minorOpcode);
    throwError(MacTextInjectionError::injectionFailed);
  }
}

}  // namespace zavo
