/*
 * Defines the id of a forwarding chip and a set of such ids, each listing its attributes for
 * reflection in model(). The set has one bit for each of the 128 valid ids; null is the number
 * just past them and has no bit, so it can never be a member.
 */
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include <zav/value/Value.h>

namespace Brel {

ZAV_FORMS;

/// A forwarding chip, 0 to 127, or by default `null()` for none.
class ChipId : public Zav::BoundedNumber<ChipId, U8> {
 public:
  ZAV_VALUE(ChipId);

  static constexpr Zav::Bounds bounds{"min", "null", 128};
  static constexpr U8 min() { return 0; }
  // One past the highest chip, so a loop can run from 0 until it reaches null().
  static constexpr U8 null() { return bounds.upper; }

  constexpr ChipId() : BoundedNumber(null()) {}
  using BoundedNumber::BoundedNumber;

  static constexpr auto model() {
    return Zav::attributes(BoundedNumber::model(),
                           Zav::afterReading(&ChipId::checkBounds),
                           Zav::constant(3, "min", &min),
                           Zav::constant(4, "null", &null));
  }
};

/// Some of the chips. Its text is their numbers, as in "0 3 127", or "none".
class ChipSet {
 public:
  ZAV_VALUE(ChipSet);

  constexpr ChipSet() = default;
  ChipSet(std::initializer_list<ChipId> chips);
  explicit ChipSet(std::string_view text);

  bool chipHas(ChipId chip) const;

  /// Refuses the null chip.
  void chipIs(ChipId chip);

  Zav::String stringValue() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(),
                           Zav::constructor<Zav::String>("stringValue"),
                           Zav::field(&ChipSet::bits_),
                           Zav::computed(2, "stringValue", &ChipSet::stringValue),
                           Zav::function(3, "chipHas", &ChipSet::chipHas, "chip"),
                           Zav::function(4, "chipIs", &ChipSet::chipIs, "chip"));
  }

 private:
  // Chip n is bit n % 32 of word n / 32, so four words cover 0 to 127 exactly. Raising the upper
  // bound needs a longer array.
  std::array<U32, 4> bits_{};
};

}  // namespace Brel
