/*
 * Parses a bounded number's digits and words the range error, so that a number too large for 64
 * bits is refused like one just above the bound.
 */
#include <algorithm>
#include <string>

#include <zav/core/Exception.h>
#include <zav/value/Number.h>
#include <zav/value/Text.h>

namespace Zav {

void throwOutOfBounds(ZavType const& type, Bounds const& bounds) {
  std::string const name(type.unqualifiedName());
  throwRangeException(name + "::value < " + name + "::" + bounds.lowerName + " or > " + name +
                      "::" + bounds.upperName + " not allowed");
}

U64 boundedDecimal(std::string_view text, ZavType const& type, Bounds const& bounds, U64 widest) {
  bool const isNumber = !text.empty() && std::ranges::all_of(text, [](char digit) {
    return digit >= '0' && digit <= '9';
  });
  if (!isNumber) {
    // `decimalValue` throws for any text that is not all digits, so control never leaves this
    // block normally.
    try {
      decimalValue(text, widest);
    } catch (RangeException const& error) {
      rethrowFromDeserializeAttr(error, "value");
    }
  }
  auto const number = wholeDecimal(text);  // none for a number beyond 64 bits
  // Only digits get here, so an empty `number` means overflow; testing that first keeps `*number`
  // from being read without a value.
  if (!number || *number > bounds.upper) throwOutOfBounds(type, bounds);
  return *number;
}

}  // namespace Zav
