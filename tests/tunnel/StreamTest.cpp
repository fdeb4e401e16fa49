// The model's entities as their peers follow them over a connection.

#include <unistd.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include <tunnel/fib/StaticTunnelConfig.h>
#include <tunnel/table/TunnelTable.h>
#include <zav/log/Connection.h>

#include "support/Links.h"
#include "support/Samples.h"

namespace {

using namespace Testing;

using Testing::Link;

// Neither table is subscribed to, so the far side knows them only from their announcement. The far
// entity for "ldp" is of the base type, not the type the factory made, yet it still answers its
// tunnel type and table identifier.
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

// Applies 2000 random changes to two collections of one entity while the peer follows, then
// compares both. The generator's fixed seed gives the same number sequence on each run.
TEST(Stream, BothCollectionsOfTheHardwareNexthopTableConvergeThroughATinyBuffer) {
  std::mt19937 random(3);
  auto const original = nexthopHwTunnelTableFactory("hw");
  auto const copy = nexthopHwTunnelTableFactory("hw");
  Link link(96);
  link.here->publish(original);
  link.there->subscribe(copy);
  for (int change = 0; change != 2000; ++change) {
    // Identifiers run from 1 to 100 and keys span 100 * 4 = 400 pairs, so changes often hit an
    // element already set, and deletions also meet absent ones.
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
      // Draws 3 and 4 both land here, so entries are set about twice as often as they are deleted.
      default: {
        NexthopTunnelL2Info info;
        info.counterIndexIs(static_cast<U32>(random()));
        original->entryIs(id, info);
      }
    }
    // The two ends run rarely and independently, on average every 30 and 40 changes, so changes
    // pile up and the ends fall out of step.
    if (random() % 30 == 0) link.here->dispatch();
    if (random() % 40 == 0) link.there->dispatch();
  }
  link.drain();
  // The loop below visits only the original's entries; equal counts rule out extras left in the
  // copy.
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
  // Delivers both entries before the deletion, so that "gone" has to be removed from the copy
  // rather than never sent.
  link.drain();
  original->entryDel("gone");
  link.drain();
  EXPECT_EQ(copy->entryCount(), 1U);
  EXPECT_EQ(copy->entry("kept"), kept);
}

TEST(Stream, AValueThatItsReaderRefusesClosesTheConnectionWithTheReadersText) {
  auto const original = nexthopTunnelTableFactory("nexthops");
  auto const copy = nexthopTunnelTableFactory("nexthops");
  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  // Subscription and initial state must be through before raw bytes are put on the same stream.
  link.drain();

  // The entry of a tunnel identifier above their range, as a peer might send it.
  Zav::NboAttrLog::Out out;
  // Key first, then value. The key is a plain U64, so its range is first checked by the reader.
  Zav::writeField(out, U64{1} << 48);
  Zav::writeField(out, NexthopTunnelL3Info());
  Zav::NboAttrLog::Out frame;
  // The length leaves out its own four bytes: 1 + 1 + 4 + 4 = 10 for the fields below, plus the
  // payload.
  frame.put(static_cast<U32>(10 + out.bytes().size()));
  frame.put(U8{1});  // a change
  frame.put(U8{1});  // of the entity that the sender numbered
  frame.put(U32{1});
  frame.put(S32{386});
  frame.put(out.bytes());
  // Goes straight to the descriptor, past the connection's own writer; a partial write would leave
  // the reader waiting instead of refusing.
  ASSERT_EQ(::write(link.here->fileDescriptor(), frame.bytes().data(), frame.bytes().size()),
            static_cast<ssize_t>(frame.bytes().size()));
  std::string const error = errorOf<Zav::StreamException>([&] { link.there->dispatch(); });
  EXPECT_NE(error.find("TunnelId::value < TunnelId::minValue or > TunnelId::maxValue not allowed"),
            std::string::npos)
      << error;
  // After the throw, another dispatch returns false, and the refused entry has left nothing in the
  // copy.
  EXPECT_FALSE(link.there->dispatch());
  EXPECT_EQ(copy->entryCount(), 0U);
}

}  // namespace
