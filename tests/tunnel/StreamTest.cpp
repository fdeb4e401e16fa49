// The model's entities as their peers follow them over a connection.

#include <random>

#include <gtest/gtest.h>

#include <tunnel/fib/StaticTunnelConfig.h>
#include <tunnel/table/TunnelTable.h>
#include <zav/log/Connection.h>

#include "support/Links.h"
#include "support/Samples.h"

namespace {

using namespace Testing;

using Testing::Link;

TEST(Stream, ASharedTableIsAnnouncedAsItsBaseAndStreamsOnlyItsIdentity) {
  auto const ldp = ldpTunnelTableFactory("ldp");
  ldp->entryIs(LdpTunnelTableEntry(idOf(ldpTunnel, 1)));
  auto const gre = greIntfTunnelTableFactory("gre");
  Link link;
  link.here->publish(ldp);
  link.here->publish(gre);
  link.drain();

  auto const base = boost::dynamic_pointer_cast<TunnelTableBase>(link.there->entity("ldp"));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->fwkType(), &TunnelTableBase::_zavType);
  EXPECT_EQ(base->tableType(), ldpTunnel);
  EXPECT_EQ(base->tunnelTableId(), ldpTunnelTable);
  auto const intf = link.there->entity("gre");
  ASSERT_NE(intf, nullptr);
  EXPECT_EQ(intf->fwkType(), &L3IntfTunnelTableBase::_zavType);
}

TEST(Stream, BothCollectionsOfTheHardwareNexthopTableConvergeThroughATinyBuffer) {
  std::mt19937 random(3);
  auto const original = nexthopHwTunnelTableFactory("hw");
  auto const copy = nexthopHwTunnelTableFactory("hw");
  Link link(96);
  link.here->publish(original);
  link.there->subscribe(copy);
  for (int change = 0; change != 2000; ++change) {
    TunnelId const id = idOf(nexthopTunnel, random() % 100 + 1);
    HwTunnelKey const key(random() % 100, Brel::ChipId(static_cast<U32>(random() % 4)));
    switch (random() % 5) {
      case 0:
        original->entryDel(id);
        break;
      case 1:
        original->hwKeyToTunnelIdDel(key);
        break;
      case 2:
        original->hwKeyToTunnelIdIs(key, id);
        break;
      default: {
        NexthopTunnelL2Info info;
        info.counterIndexIs(static_cast<U32>(random()));
        original->entryIs(id, info);
      }
    }
    if (random() % 30 == 0) link.here->dispatch();
    if (random() % 40 == 0) link.there->dispatch();
  }
  link.drain();
  EXPECT_EQ(copy->entryCount(), original->entryCount());
  for (auto const& [id, info] : original->entryIteratorConst()) EXPECT_EQ(copy->entry(id), info);
  EXPECT_EQ(copy->hwKeyToTunnelIdCount(), original->hwKeyToTunnelIdCount());
  for (auto const& [key, id] : original->hwKeyToTunnelIdIteratorConst()) {
    EXPECT_EQ(copy->hwKeyToTunnelId(key), id);
  }
}

TEST(Stream, AMemberThatHoldsItsKeyTravelsAsItself) {
  auto const original = Tunnel::Static::configFactory("static");
  auto const copy = Tunnel::Static::configFactory("static");
  Tunnel::Static::StaticTunnelConfigEntry kept("kept");
  kept.tepIs(IpGenPrefix("10.0.0.1/32"));
  original->entryIs(kept);
  original->entryIs(Tunnel::Static::StaticTunnelConfigEntry("gone"));
  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();
  original->entryDel("gone");
  link.drain();
  EXPECT_EQ(copy->entryCount(), 1U);
  EXPECT_EQ(copy->entry("kept"), kept);
}

}  // namespace
