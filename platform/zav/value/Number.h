#pragma once

// The bases of value types that are a single number. Each takes the derived type first.

#include <compare>
#include <concepts>
#include <string_view>
#include <type_traits>

#include <zav/core/Layout.h>
#include <zav/core/ZavType.h>
#include <zav/value/Model.h>

namespace Zav {

/// A value that is one unsigned number, such as a tunnel RIB's id: compared, hashed, printed and
/// streamed as the number.
template <typename Derived, std::unsigned_integral Representation>
class Number {
 public:
  using Rep = Representation;

  constexpr Number() = default;
  constexpr Number(Rep value) : value_(value) {}

  constexpr Rep value() const { return value_; }

  friend constexpr auto operator<=>(Derived const& a, Derived const& b) {
    return a.value() <=> b.value();
  }

  static constexpr auto model() { return attributes(argument(2, "value", &Number::value_)); }

 protected:
  std::conditional_t<sizeof(Rep) == sizeof(U64), Packed64, Rep> value_ = 0;
};

template <typename T>
concept SingleNumber = std::derived_from<T, Number<T, typename T::Rep>>;

/// A range from 0, with the names of the constants that an error message gives for its ends.
struct Bounds {
  char const* lowerName;
  char const* upperName;
  U64 upper;
};

[[noreturn]] void throwOutOfBounds(ZavType const& type, Bounds const& bounds);

/// The number of a bounded number's text. A number is read at any width, so that one too large
/// for its field is refused with the type's range text, as one just above the bound is; a text
/// that is no number is refused as the field of width `widest` refuses it.
U64 boundedDecimal(std::string_view text, ZavType const& type, Bounds const& bounds, U64 widest);

/// A number within `Derived::bounds`. The constructor and the parser check that; arithmetic, the
/// attribute-log reader and bytes from shared memory can all lead outside.
template <typename Derived, typename Rep>
class BoundedNumber : public Number<Derived, Rep> {
 public:
  constexpr BoundedNumber() = default;

  /// Takes the widest number, so that one too large is refused instead of wrapped into range.
  constexpr BoundedNumber(U64 value) : Number<Derived, Rep>(checked(value)) {}

  constexpr void checkBounds() const { checked(this->value()); }

  static constexpr auto model() {
    return attributes(Number<Derived, Rep>::model(), afterParsing(&BoundedNumber::checkBounds));
  }

 private:
  static constexpr Rep checked(U64 value) {
    if (value > Derived::bounds.upper) throwOutOfBounds(Derived::_zavType, Derived::bounds);
    return static_cast<Rep>(value);
  }
};

template <typename T>
concept Bounded = SingleNumber<T> && requires {
  { T::bounds } -> std::convertible_to<Bounds>;
};

/// A position from 0 to `last`. Sums wrap at the width of `Rep` and are checked only when used.
template <typename Derived, typename Rep, Rep last>
class Index : public BoundedNumber<Derived, Rep> {
 public:
  using BoundedNumber<Derived, Rep>::BoundedNumber;

  static constexpr Bounds bounds{"min", "max", last};
  static constexpr Rep min() { return 0; }
  static constexpr Rep max() { return last; }

  constexpr Derived& operator+=(Derived const& other) {
    this->value_ = static_cast<Rep>(this->value() + other.value());
    return static_cast<Derived&>(*this);
  }
  friend constexpr Derived operator+(Derived a, Derived const& b) { return a += b; }

  static constexpr auto model() {
    return attributes(BoundedNumber<Derived, Rep>::model(),
                      constant(3, "min", &Index::min),
                      constant(4, "max", &Index::max));
  }
};

/// The index of a fixed-capacity array of `slots` slots. `maxSize()` has the type of `slots`.
template <typename Derived, typename Rep, auto slots>
class ArrayIndex : public Index<Derived, Rep, slots - 1> {
 public:
  using Index<Derived, Rep, slots - 1>::Index;

  static constexpr decltype(slots) maxSize() { return slots; }

  static constexpr auto model() {
    return attributes(Index<Derived, Rep, slots - 1>::model(),
                      constant(5, "maxSize", &ArrayIndex::maxSize));
  }
};

}  // namespace Zav
