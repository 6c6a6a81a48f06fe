// Turns values into JSON and back. A record lists its fields once, for both directions:
//
//   static constexpr auto jsonFields() {
//     return std::tuple{json::Field{"width", &Size::width}, json::Field{"height", &Size::height}};
//   }
//
// The list follows the order of the record's initialiser, which reading calls. Writing sorts it by
// key and leaves absent optional fields out.
//
// A record that validates itself describes a nested `Fields` aggregate instead, offers `fields()`,
// and is read through its constructor. A record with rules beyond that defines `fromJSON`, `toJSON`
// or both.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/enum_names.h"
#include "core/wire/json_value.h"
#include "core/wire/json_writer.h"
#include "core/wire/wire_formats.h"

namespace zavo::json {

template <class Accessor>
struct Field {
  std::string_view key;
  // A data member or a getter.
  Accessor accessor;
  LetterCase uuidLetters = LetterCase::lower;
};

template <class Accessor, class... Options>
Field(const char*, Accessor, Options...) -> Field<Accessor>;

template <class Type>
Type read(const Value& value);

template <class Type>
void write(Writer& writer, const Type& value, LetterCase uuidLetters = LetterCase::lower);

namespace detail {

template <class Type>
concept Optional = std::same_as<Type, std::optional<typename Type::value_type>>;

template <class Record, class Field>
using FieldType = std::remove_cvref_t<std::invoke_result_t<decltype(Field::accessor), Record>>;

template <class Record>
consteval auto orderOfKeys() {
  const auto keys =
      std::apply([](auto... field) { return std::array{field.key...}; }, Record::jsonFields());
  std::array<std::size_t, std::tuple_size_v<decltype(keys)>> order{};
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::sort(order, {}, [&](std::size_t index) { return keys[index]; });
  return order;
}

void writeField(Writer& writer, const auto& record, const auto& field) {
  const auto& value = std::invoke(field.accessor, record);
  if constexpr (Optional<std::remove_cvref_t<decltype(value)>>) {
    if (!value) return;
    writer.key(field.key);
    write(writer, *value, field.uuidLetters);
  } else {
    writer.key(field.key);
    write(writer, value, field.uuidLetters);
  }
}

}  // namespace detail

// By the record's `jsonFields()` alone, for use inside its own `fromJSON`.
template <class Record>
Record readFields(const Value& object) {
  return std::apply(
      [&]<class... Fields>(const Fields&... field) {
        return Record{read<detail::FieldType<Record, Fields>>(object[field.key])...};
      },
      Record::jsonFields());
}

// By the record's `jsonFields()` alone, for use inside its own `toJSON`.
template <class Record>
void writeFields(Writer& writer, const Record& record) {
  static constexpr auto fields = Record::jsonFields();
  static constexpr auto order = detail::orderOfKeys<Record>();
  writer.beginObject();
  [&]<std::size_t... Place>(std::index_sequence<Place...>) {
    (detail::writeField(writer, record, std::get<order[Place]>(fields)), ...);
  }
  (std::make_index_sequence<order.size()>());
  writer.endObject();
}

template <class Type>
Type read(const Value& value) {
  if constexpr (std::same_as<Type, bool>) {
    return value.boolean();
  } else if constexpr (std::is_arithmetic_v<Type>) {
    return value.number<Type>();
  } else if constexpr (std::same_as<Type, std::string>) {
    return value.text();
  } else if constexpr (std::same_as<Type, Bytes>) {
    return HelperWireFormats::dataFromBase64(value.text());
  } else if constexpr (std::same_as<Type, Uuid>) {
    return HelperWireFormats::uuidFromWire(value.text());
  } else if constexpr (std::same_as<Type, Date>) {
    return HelperWireFormats::dateFromMilliseconds(value.number<std::int64_t>());
  } else if constexpr (Enumeration<Type>) {
    if (const auto known = fromRawValue<Type>(value.text())) return *known;
    throw DecodingError("unknown case name");
  } else if constexpr (detail::Optional<Type>) {
    if (value.isNull()) return std::nullopt;
    return read<typename Type::value_type>(value);
  } else if constexpr (std::ranges::range<Type>) {
    Type list;
    for (const Value& element : value.elements())
      list.insert(list.end(), read<typename Type::value_type>(element));
    return list;
  } else if constexpr (requires { Type::fromJSON(value); }) {
    return Type::fromJSON(value);
  } else if constexpr (requires { typename Type::Fields; }) {
    return Type(readFields<typename Type::Fields>(value));
  } else {
    return readFields<Type>(value);
  }
}

template <class Type>
void write(Writer& writer, const Type& value, [[maybe_unused]] LetterCase uuidLetters) {
  if constexpr (std::same_as<Type, bool>) {
    writer.boolean(value);
  } else if constexpr (std::integral<Type>) {
    writer.integer(value);
  } else if constexpr (std::floating_point<Type>) {
    writer.number(value);
  } else if constexpr (std::same_as<Type, std::string>) {
    writer.text(value);
  } else if constexpr (std::same_as<Type, Bytes>) {
    writer.base64(value);
  } else if constexpr (std::same_as<Type, Uuid>) {
    writer.text(value.text(uuidLetters));
  } else if constexpr (std::same_as<Type, Date>) {
    writer.integer(HelperWireFormats::dateMilliseconds(value));
  } else if constexpr (Enumeration<Type>) {
    writer.text(rawValue(value));
  } else if constexpr (std::ranges::range<Type>) {
    writer.beginArray();
    for (const auto& element : value) write(writer, element, uuidLetters);
    writer.endArray();
  } else if constexpr (requires { value.toJSON(writer); }) {
    value.toJSON(writer);
  } else if constexpr (requires { typename Type::Fields; }) {
    writeFields(writer, value.fields());
  } else {
    writeFields(writer, value);
  }
}

// Throws `EncodingError`, or the error of a record that checks itself before it is written.
template <class Type>
Bytes encode(const Type& value) {
  Writer writer;
  write(writer, value);
  return std::move(writer).finish();
}

// Ignores unknown keys. Throws `DecodingError` for the document's shape, `malformedWireData` for a
// text that is no UUID or no base64, or the error of a record that validates itself.
template <class Type>
Type decode(ByteView document) {
  return read<Type>(Value::parse(document));
}

}  // namespace zavo::json
