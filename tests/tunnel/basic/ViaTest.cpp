#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/basic/Via.h>

#include "support/Samples.h"

namespace {

using namespace Testing;

BgpLuVia setOf(std::vector<U32> const& members, MplsLabelOperation const& operation = {}) {
  BgpLuVia set;
  for (U32 const n : members) set.viaIs(via(n), n % 2 == 0);
  set.labelsIs(operation);
  return set;
}

TEST(Via, OrdersByInterfaceThenAddressThenItsOwnAttribute) {
  EncapId const low(greEncap, 1), high(EncapType{15}, 0);
  expectAscending<Via>({{}, {address(2), port(1)}, {address(1), port(2)}, {address(2), port(2)}});
  expectAscending<TunnelVia>(
      {{address(2), port(1), low}, {address(2), port(1), high}, {address(1), port(2), low}});
  expectAscending<MplsVia>(
      {{address(2), port(1), {}}, {address(2), port(1), labels()}, {address(1), port(2), {}}});
}

TEST(Via, HashesItsLabelsButNotItsEncapsulation) {
  Bytes const pieces = join({imageOf(address(1).address().hash()), imageOf(port(1).hash())});
  EXPECT_EQ(via(1).hash(), referenceHash(pieces));
  EXPECT_EQ(TunnelVia(address(1), port(1), {greEncap, 1}).hash(), referenceHash(pieces));
  EXPECT_EQ(mplsVia(1).hash(), referenceHash(join({pieces, imageOf(labels().hash())})));
}

TEST(Via, ADerivedViaHasItsBaseFirstInEveryForm) {
  TunnelVia const value(address(1), port(1), {greEncap, 5});
  EXPECT_EQ(valueToStrep(value),
            "Value('Tunnel::TunnelTable::TunnelVia', ** {'nexthop': 10.0.0.1, 'intfId': Ethernet1, "
            "'encapId': 268435461})");
  EXPECT_EQ(logged(value),
            join({hex("00000001 0a000001"), zeros(12), hex("0400000000000001 10000005")}));
  EXPECT_EQ(imageOf(value), join({viaBytes(1), hex("05000010")}));
  expectReadsBack(value);
  expectReadsBack(mplsVia(1));
}

TEST(BgpLuVia, DependsOnItsMembersAndNotOnHowItWasFilled) {
  std::vector<U32> members(200);
  std::iota(members.begin(), members.end(), 1);
  std::ranges::shuffle(members, std::mt19937(1));
  BgpLuVia churned = setOf(members);
  for (U32 n = 6; n <= 200; ++n) EXPECT_EQ(churned.viaDel(via(n)), n % 2 == 0);
  churned.viaIs(via(1), true);

  BgpLuVia const plain = setOf({5, 4, 3, 2, 1});
  EXPECT_EQ(churned, plain);
  EXPECT_EQ(churned.hash(), plain.hash());
  EXPECT_FALSE(churned < plain || plain < churned);
  EXPECT_NE(plain, setOf({6, 4, 3, 2, 1}));
  EXPECT_TRUE(!with(plain, [](BgpLuVia& set) { set.viaDelAll(); }));
}

TEST(BgpLuVia, OrdersAndHashesByLabelsThenMembers) {
  expectAscending<BgpLuVia>({{}, setOf({3}), setOf({4}), setOf({1, 2}), setOf({}, labels())});
  EXPECT_EQ(setOf({1}, labels()).hash(),
            referenceHash(join({imageOf(labels().hash()), imageOf(via(1).hash())})));
}

TEST(BgpLuVia, TravelsWithItsFlagsUpToAnEndMarker) {
  EXPECT_EQ(logged(setOf({2}, labels())),
            join({logged(via(2)), hex("01"), logged(Via()), logged(labels())}));
  auto const copy = received<BgpLuVia>(logged(setOf({1, 2}, labels())));
  EXPECT_EQ(copy, setOf({1, 2}, labels()));
  EXPECT_TRUE(copy.viaHas(via(1)) && !copy.via(via(1)) && copy.via(via(2)));

  BgpLuVia withMarker = copy;
  withMarker.viaIs(Via(), true);
  auto const out = Zav::allocate<Zav::NboAttrLog::Out>();
  EXPECT_EQ(errorOf<Zav::InternalException>([&] { out << withMarker; }),
            "Default key not supported in collection inside nominal");
  EXPECT_TRUE(out->bytes().empty());
}

TEST(BgpLuVia, DoesNotPrintItsMembers) {
  EXPECT_EQ(valueToStrep(setOf({1}, labels())),
            "Value('Tunnel::TunnelTable::BgpLuVia', ** {'via': None, 'labels': push 16 17})");
}

}  // namespace
