/*
 * Applies the same random changes to the hash map and to a std::map sorted in the hash map's
 * walking order, and compares them at every step. One iterator stays open across the changes and
 * must keep agreeing with the ordered map.
 */
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <zav/core/HashMap.h>

namespace {

/// Hashes collide in threes, so that keys have to break ties.
struct Key {
  // Keys 0, 1 and 2 hash to 0, and 3, 4 and 5 to 0x01F00000.
  U32 hash() const { return number / 3 * 0x01F00000U; }
  bool operator==(Key const&) const = default;
  // Reversed on purpose: the colliding keys 0, 1 and 2 are walked as 2, 1, 0.
  bool operator<(Key const& other) const { return number > other.number; }

  U32 number = 0;
};

struct WalkOrder {
  bool operator()(Key a, Key b) const { return a.hash() != b.hash() ? a.hash() < b.hash() : a < b; }
};

using Map = Zav::HashMap2018<Key, int>;
using Reference = std::map<Key, int, WalkOrder>;

void expectSame(Map const& map, Reference const& reference) {
  std::vector<std::pair<Key, int>> walked;
  for (auto const& member : map.iteratorConst()) walked.push_back(member);
  EXPECT_EQ(walked, decltype(walked)(reference.begin(), reference.end()));
  EXPECT_EQ(map.count(), reference.size());
}

TEST(HashMap, AgreesWithAnOrderedMapAndAWalkSurvivesEveryChange) {
  std::mt19937 random(1);
  Map map;
  Reference reference;
  auto walk = map.iteratorConst();

  // Starts at 1 because a stored 0 would look like an absent key.
  for (int step = 1; step != 40'000; ++step) {
    Key const key{random() % 8 == 0 ? walk.key().number : static_cast<U32>(random() % 300)};
    auto const known = reference.find(key);
    int const expected = known == reference.end() ? 0 : known->second;
    ASSERT_EQ(map.get(key), expected);
    ASSERT_EQ(map.isMemberOf(key), expected != 0);
    ASSERT_EQ(static_cast<bool>(map.iteratorConst(key)), expected != 0);

    // Steps 1 to 2999 mostly add, 3000 to 5999 only remove, and so on in turn.
    bool const filling = step / 3000 % 2 == 0;
    if (filling && random() % 4 != 0) {
      map.set(key, step);
      reference[key] = step;
    } else {
      ASSERT_EQ(map.remove(key), expected);
      reference.erase(key);
    }
    if (step % 500 == 0) {
      // Replaces the whole map under the open walk.
      map = Map(map);
      expectSame(map, reference);
    }

    if (!walk) {
      walk = map.iteratorConst();
      continue;
    }
    ASSERT_EQ(walk.value(), map.get(walk.key()));
    // Finds the successor even when the walk's own key has been erased.
    auto const next = reference.upper_bound(walk.key());
    ASSERT_EQ(static_cast<bool>(++walk), next != reference.end());
    if (walk) {
      ASSERT_EQ(walk.key(), next->first);
    }
  }
}

}  // namespace
