/*
 * Checks that chip ids stop at the null value by every route in, and that a chip set refuses that
 * null.
 */
#include <gtest/gtest.h>

#include <brel/Chip.h>

#include "support/Checks.h"

namespace {

using namespace Brel;
using namespace Testing;

TEST(ChipId, EndsAtTheNullChipWhereverItComesFrom) {
  std::string const error = "ChipId::value < ChipId::min or > ChipId::null not allowed";
  EXPECT_TRUE(!ChipId(128));
  EXPECT_FALSE(!ChipId(0));
  EXPECT_EQ(errorOf([] { ChipId(129); }), error);
  EXPECT_EQ(errorOf([] { Zav::strepToValue<ChipId>("129"); }), error);
  // 0x81 is 129, one past the null chip's 128.
  EXPECT_EQ(errorOf([] { received<ChipId>(hex("81")); }), error);
}

TEST(ChipSet, HoldsRealChipsOnly) {
  // Given out of order, to show that the text comes out ascending.
  ChipSet const chips{127, 0, 32};
  EXPECT_EQ(chips.stringValue(), "0 32 127");
  EXPECT_FALSE(chips.chipHas(ChipId()));
  expectReadsBack(chips);
  expectReadsBack(ChipSet());
  EXPECT_THROW(ChipSet{ChipId()}, Zav::RangeException);
  // Empty text is refused although an empty set is valid; so is a doubled space.
  for (char const* text : {"", "128", "1  2"}) {
    EXPECT_THROW(ChipSet{std::string_view(text)}, Zav::RangeException) << text;
  }
}

}  // namespace
