#pragma once

// The string forms of flags, numbers and texts, and the pieces from which parsers are made.
// A parser reads nothing at or past `end`, leaves the cursor behind what it consumed, and refuses
// with `RangeException`.

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zav/core/Exception.h>
#include <zav/core/String.h>
#include <zav/core/Types.h>

namespace Zav {

using Cursor = String::IteratorConst;

/// A number in decimal; a flag as True or False.
template <std::integral T>
String valueToStrep(T value) {
  if constexpr (std::same_as<T, bool>) {
    return value ? "True" : "False";
  } else {
    return std::to_string(value);
  }
}

/// The shortest text that reads back as the same number.
String valueToStrep(float value);

/// In single quotes. A quote or backslash follows a backslash; a byte that is not printable ASCII
/// is a backslash, an x and two hexadecimal digits.
String valueToStrep(String const& text);

void needString(Cursor& cursor, Cursor const& end, std::string_view literal);

/// Requires that nothing is left.
void strepToValueEnd(Cursor const& cursor, Cursor const& end);

/// Consumes what is left of a field that stands without quotes: all up to a comma or a closing
/// bracket.
std::string_view takeBareField(Cursor& cursor, Cursor const& end);

/// Raises the error again with the name of the attribute that was being parsed.
[[noreturn]] void rethrowFromDeserializeAttr(RangeException const& error,
                                             std::string_view attrName);

/// Refuses `text` as no instance of `what`, showing it safely whatever it holds.
[[noreturn]] void throwNotA(std::string_view what, std::string_view text);

/// The pieces between separators, empty ones included; so there is always at least one.
std::vector<std::string_view> split(std::string_view text, char separator);

/// `text`, all of it, as a number in decimal.
std::optional<U64> wholeDecimal(std::string_view text);

/// The same, but refuses what is no number or is above `limit`.
U64 decimalValue(std::string_view text, U64 limit);

bool sequenceToValue(Cursor& cursor, Cursor const& end, bool*);
float sequenceToValue(Cursor& cursor, Cursor const& end, float*);
String sequenceToValue(Cursor& cursor, Cursor const& end, String*);

template <std::unsigned_integral T>
T sequenceToValue(Cursor& cursor, Cursor const& end, T*) {
  return static_cast<T>(decimalValue(takeBareField(cursor, end), std::numeric_limits<T>::max()));
}

}  // namespace Zav
