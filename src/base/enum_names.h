// The names of an enumeration's cases, as the compiler spells them. The protocol writes every
// enumeration as its case name, so renaming such a case changes the wire.
//
// The cases must be numbered from 0 without gaps.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zavo {

template <class Type>
concept Enumeration = std::is_enum_v<Type>;

namespace detail {

// The signature ends in "Colour::red]" for a case and in "(Colour)7]" for any other number.
template <auto Case>
consteval auto spelling() {
  std::string_view signature = __PRETTY_FUNCTION__;
  signature.remove_suffix(1);
  const std::size_t separator = signature.find_last_of(":)");
  return signature[separator] == ':' ? signature.substr(separator + 1) : std::string_view();
}

template <class Enum, std::size_t... Known>
consteval auto caseNamesAfter() {
  if constexpr (spelling<static_cast<Enum>(sizeof...(Known))>().empty())
    return std::array{spelling<static_cast<Enum>(Known)>()...};
  else
    return caseNamesAfter<Enum, Known..., sizeof...(Known)>();
}

template <class Enum>
inline constexpr auto caseNames = caseNamesAfter<Enum>();

}  // namespace detail

template <Enumeration Enum>
constexpr auto allCases() {
  std::array<Enum, detail::caseNames<Enum>.size()> cases{};
  for (std::size_t index = 0; index < cases.size(); ++index)
    cases[index] = static_cast<Enum>(index);
  return cases;
}

template <Enumeration Enum>
constexpr std::string_view rawValue(Enum value) {
  return detail::caseNames<Enum>[static_cast<std::size_t>(value)];
}

template <Enumeration Enum>
constexpr std::optional<Enum> fromRawValue(std::string_view name) {
  for (Enum value : allCases<Enum>())
    if (rawValue(value) == name) return value;
  return std::nullopt;
}

}  // namespace zavo
