/*
 * Drives a seven-slot array and a plain vector through the same random changes and compares them
 * at each step, then covers chosen cases by hand: assignment over old contents, removal during
 * iteration, indexes past the capacity and bulk sets that do not fit. The vector models the rule
 * that matters most: a set may lengthen the array, and skipped slots read as the default element.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Size.h>
#include <quillo/PodArray.h>
#include <tivor/IntfId.h>
#include <tivor/Mpls.h>

#include "support/Checks.h"

namespace {

using namespace Testing;

// The default element is not all zeros, so a hole that is merely cleared shows.
using Element = Tivor::IntfId;
using Index = Tivor::MplsStackEntryIndex;
using Array = Quillo::PodArray<Element, Index, 7>;

Element element(U64 n) { return n == 0 ? Element() : Element("Vlan" + std::to_string(n)); }

TEST(PodArray, AgreesWithAPlainVector) {
  std::mt19937 random(1);
  Array array;
  std::vector<Element> reference;
  for (int step = 0; step != 5000; ++step) {
    auto const slot = static_cast<U32>(random() % 7);
    Element const before = slot < reference.size() ? reference[slot] : Element();
    ASSERT_EQ(array.get(slot), before);
    ASSERT_EQ(array.isMemberOf(slot), slot < reference.size());

    Array const previous = array;
    auto const previousReference = reference;
    if (step % 97 == 0) {
      array.removeAll();
      reference.clear();
    } else if (random() % 3 == 0) {
      // The length only grows here: setting slot 4 of a two-element array leaves defaults in 2 and
      // 3. The value set may itself be the default, and it still counts towards the length.
      reference.resize(std::max<std::size_t>(reference.size(), slot + 1));
      reference[slot] = element(random() % 3);
      array.set(slot, reference[slot]);
    } else {
      ASSERT_EQ(array.remove(slot), before);
      if (slot < reference.size()) reference[slot] = Element();
      // Only removing the last element shortens the array, and then past every default before it:
      // taking slot 2 from [Vlan1, '', Vlan2] leaves [Vlan1].
      if (slot + 1 == reference.size()) {
        while (!reference.empty() && !reference.back()) reference.pop_back();
      }
    }

    std::vector<Element> walked;
    for (Element const& each : array.iteratorConst()) walked.push_back(each);
    ASSERT_EQ(walked, reference);
    ASSERT_EQ(array == previous, reference == previousReference);
  }
}

TEST(PodArray, AssigningAShorterArrayLeavesNothingOfTheLongerOne) {
  Array array;
  for (U32 slot = 0; slot != 7; ++slot) array.set(slot, element(1));
  array = Array();
  // Setting the last slot brings 0 to 5 back into range, where any Vlan1 left behind would show.
  array.set(6, element(2));
  Array const& same = array;
  array = same;
  EXPECT_EQ(Zav::valueToStrep(array), "['', '', '', '', '', '', Vlan2]");
}

TEST(PodArray, RemovingThroughAnIteratorEmptiesIt) {
  Array array;
  array.set(1, element(1));
  array.set(6, element(2));
  std::vector<U32> visited;
  // Slot 6 stays set until the last step, so the walk meets the holes as well.
  for (auto position = array.iterator(); position; ++position) {
    visited.push_back(position.key().value());
    Element const standing = *position;
    EXPECT_EQ(array.remove(position), standing);
  }
  EXPECT_EQ(visited, (std::vector<U32>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(array.count(), 0U);
}

TEST(PodArray, AnIndexPastTheCapacityChangesNothing) {
  Array array;
  Index const beyond = Index(6) + Index(1);
  EXPECT_THROW(array.get(beyond), Zav::RangeException);
  EXPECT_THROW(array.set(beyond, element(1)), Zav::RangeException);
  EXPECT_EQ(array.remove(beyond), Element());
  EXPECT_EQ(array.count(), 0U);
}

TEST(PodArray, ABulkSetThatDoesNotFitShowsItsBufferAndChangesNothing) {
  Array array;
  array.set(0, element(1));
  Bytes const buffer = hex("01 02 ab");
  auto const errorFor = [&](U32 count) {
    return errorOf<Bravik::InvalidSizeException>(
        [&] { array.set(std::as_bytes(std::span(buffer)), count); });
  };
  std::string const tail(Zav::format(". Buffer is at address: %p with contents: 01 02 ab",
                                     static_cast<void const*>(buffer.data())));
  // Three bytes hold no whole element, so a count of 1 meets a limit of 0, while a count of 8
  // exceeds the capacity itself.
  EXPECT_EQ(errorFor(8), "PodArray::set expected size <= 7, instead got 8" + tail);
  EXPECT_EQ(errorFor(1), "PodArray::set expected size <= 0, instead got 1" + tail);
  EXPECT_EQ(Zav::valueToStrep(array), "[Vlan1]");
}

}  // namespace
