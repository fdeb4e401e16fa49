#pragma once

// An enumeration holds any 32-bit number. One that has no enumerator, such as a combination of
// flags, is written in decimal wherever a name would stand, and reads back.

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string_view>

#include <zav/core/ZavType.h>
#include <zav/value/Text.h>
#include <zav/value/TypeOf.h>

namespace Zav {

struct Enumerator {
  constexpr Enumerator(char const* itsName, U32 itsValue) : name(itsName), value(itsValue) {}

  char const* name;
  U32 value;
};

template <std::size_t count>
struct EnumModel {
  TypeRef type;
  std::array<Enumerator, count> enumerators;
};

template <typename... Enumerators>
constexpr auto enumeration(TypeRef type, Enumerators... enumerators) {
  return EnumModel<sizeof...(Enumerators)>{type, {enumerators...}};
}

/// The services of all enumerations with one underlying type; they read the descriptor.
template <typename Underlying>
struct EnumType;

template <>
struct EnumType<U32> {
  static U32 instance(U32 value, ZavType const*) { return value; }
  static U32 instance(std::string_view name, ZavType const* type);
  static String stringValue(U32 value, ZavType const* type);
  static String valueToStrep(U32 value, ZavType const* type) { return stringValue(value, type); }
  static std::ostream& operatorLessLess(std::ostream& stream, U32 value, ZavType const* type);
  static U32 sequenceToValue(Cursor& cursor, Cursor const& end, ZavType const* type);
};

template <Enumeration E, typename NumberOrName>
E enumInstance(NumberOrName const& from) {
  return E{EnumType<U32>::instance(from, typeOf<E>)};
}

template <Enumeration E>
String stringValue(E value) {
  return EnumType<U32>::stringValue(value, typeOf<E>);
}

template <Enumeration E>
String valueToStrep(E const& value) {
  return EnumType<U32>::valueToStrep(value, typeOf<E>);
}

template <Enumeration E>
std::ostream& operator<<(std::ostream& stream, E const& value) {
  return EnumType<U32>::operatorLessLess(stream, value, typeOf<E>);
}

/// The pointer only selects the overload, here as for every other type.
template <Enumeration E>
E sequenceToValue(Cursor& cursor, Cursor const& end, E*) {
  return E{EnumType<U32>::sequenceToValue(cursor, end, typeOf<E>)};
}

/// An enumeration as it travels, and as the values that hold one order it.
template <Enumeration E>
constexpr S32 asSigned(E value) {
  return static_cast<S32>(value);
}

}  // namespace Zav
