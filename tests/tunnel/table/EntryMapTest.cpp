// A collection of entries used through its map's operations alone, over each kind of table.

#include <filesystem>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/table/TunnelTable.h>
#include <vessra/EntityManager.h>
#include <zavpondo/Binding.h>

#include "support/Checks.h"
#include "support/Samples.h"
#include "support/Tables.h"

namespace {

using namespace Testing;
using Entry = LdpTunnelTableEntry;
using Entries = ZavPondo::ZavPondoMap<Entry, &Entry::tunnelId>;
using Map = Pondo::PondoMap<TunnelId, Entry>;

Entry entryOf(U64 index, U32 vias) {
  Entry entry(idOf(ldpTunnel, index));
  entry.tepIs(IpGenPrefix("192.0.2." + std::to_string(index) + "/32"));
  for (U32 slot = 0; slot != vias; ++slot) entry.viaIs(slot, mplsVia(slot + 1));
  return entry;
}

/// Every entry that a walk yields, removing each as it goes when `removing`.
std::map<U64, Entry> walked(Map& map, bool removing) {
  std::map<U64, Entry> seen;
  Pondo::IterHint hint;
  Entry entry;
  for (bool more = map.first(entry, hint); more;) {
    EXPECT_TRUE(seen.emplace(entry.tunnelId().value(), entry).second) << "yielded twice";
    // A copy, because next() writes the following row into entry while it needs this key to go on
    // from, and by then safeRemove() may have taken the row out of the map.
    TunnelId const key = entry.tunnelId();
    Entry removed;
    if (removing) {
      EXPECT_TRUE(map.safeRemove(key, removed));
    }
    more = map.next(key, entry, hint);
  }
  return seen;
}

TEST(EntryMap, WritesReplacesLooksUpRemovesAndWalksOverALocalTableAWriterAndAReader) {
  TemporaryDirectory directory;
  auto const manager = Vessra::entityManagerFactory(directory.path());
  Entries local;
  Entries writer;
  writer.mountWriter(*manager, "maps/ldp", 16);
  // The same steps run on a map that was never mounted and on a mounted writer, and must give the
  // same results.
  for (Entries* const entries : {&local, &writer}) {
    SCOPED_TRACE(entries == &local ? "local" : "writer");
    Map& map = *entries;
    for (U64 index = 1; index <= 3; ++index) map.safeWrite(entryOf(index, 1), true);
    // The key is already there, so this replaces the row, one via growing to three, and the count
    // stays 3.
    map.safeWrite(entryOf(2, 3), true);
    EXPECT_EQ(map.members(), 3U);

    bool found = false;
    EXPECT_EQ(map.safeLookup(idOf(ldpTunnel, 2), found, false), entryOf(2, 3));
    EXPECT_TRUE(found);
    EXPECT_EQ(map.safeLookup(idOf(ldpTunnel, 9), found, false), Entry());
    EXPECT_FALSE(found);

    Entry removed;
    EXPECT_TRUE(map.safeRemove(idOf(ldpTunnel, 3), removed));
    EXPECT_EQ(removed, entryOf(3, 1));
    EXPECT_FALSE(map.safeRemove(idOf(ldpTunnel, 3), removed));

    // Prepares a row in place: directEntry() hands out the entry for key 4, and directCommit(),
    // which takes no argument, puts it into the map and returns its key. Two rows were left after
    // the removal, so the count is 3 again.
    Entry& prepared = entries->directEntry(idOf(ldpTunnel, 4));
    prepared.tepIs(IpGenPrefix("192.0.2.4/32"));
    EXPECT_EQ(map.directCommit(), idOf(ldpTunnel, 4));
    EXPECT_EQ(map.members(), 3U);
  }

  Entries reader;
  reader.mountReader(*manager, "maps/ldp");
  Map& shadow = reader;
  // The rows are there as soon as the reader is mounted, without a dispatch of the manager.
  EXPECT_EQ(shadow.members(), 3U);
  bool found = false;
  EXPECT_EQ(shadow.safeLookup(idOf(ldpTunnel, 1), found, false), entryOf(1, 1));
  EXPECT_TRUE(found);
  EXPECT_EQ(walked(shadow, false).size(), 3U);

  // A walk goes on after the entry that it just removed, and sees every other one once.
  auto const seen = walked(writer, true);
  std::vector<U64> keys;
  for (auto const& [key, _] : seen) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<U64>{idOf(ldpTunnel, 1).value(),
                              idOf(ldpTunnel, 2).value(),
                              idOf(ldpTunnel, 4).value()}));
  EXPECT_EQ(seen.at(idOf(ldpTunnel, 2).value()), entryOf(2, 3));
  EXPECT_EQ(writer.members(), 0U);
  Pondo::IterHint hint;
  Entry entry;
  // The reader also sees the removals made through writer without a dispatch.
  EXPECT_FALSE(shadow.first(entry, hint));

  // Only the forms that insert or replace, and that look up without more, are offered.
  EXPECT_THROW(static_cast<Map&>(local).safeWrite(entryOf(5, 1), false), Bravik::Exception);
  EXPECT_THROW(static_cast<Map&>(local).safeLookup(idOf(ldpTunnel, 1), found, true),
               Bravik::Exception);
}

TEST(EntryMap, DamageGoesToTheHandlerAndThenALookupFindsNothingAndAWalkEnds) {
  TemporaryDirectory directory;
  std::filesystem::create_directories(directory / "maps");
  writeDamagedLdpRow(directory / "maps/ldp");
  auto const manager = Vessra::entityManagerFactory(directory.path());

  Entries raising;
  raising.mountReader(*manager, "maps/ldp");
  Map& raisingMap = raising;
  // Starts as true, so that the false expected further down has to come from a lookup.
  bool found = true;
  Pondo::IterHint hint;
  Entry entry;
  EXPECT_THROW(raisingMap.safeLookup(idOf(ldpTunnel, 5), found, false),
               Bravik::CorruptionDetectedException);
  EXPECT_THROW(raisingMap.first(entry, hint), Bravik::CorruptionDetectedException);
  EXPECT_THROW(raisingMap.corruptionDetected("damage"), Bravik::CorruptionDetectedException);

  // A new map for each way in, because the first damage met detaches the map and leaves it with no
  // members.
  for (bool const walking : {false, true}) {
    Entries detaching;
    // Chosen before mounting; the map above keeps the default, which raises.
    detaching.onCorruptionIs(ZavPondo::OnCorruption::detach);
    detaching.mountReader(*manager, "maps/ldp");
    Map& map = detaching;
    if (walking) {
      EXPECT_FALSE(map.first(entry, hint));
    } else {
      EXPECT_EQ(map.safeLookup(idOf(ldpTunnel, 5), found, false), Entry());
      EXPECT_FALSE(found);
    }
    EXPECT_TRUE(detaching.hasDetached());
    EXPECT_EQ(map.members(), 0U);
  }

  Entries writer;
  writer.onCorruptionIs(ZavPondo::OnCorruption::detach);
  writer.mountWriter(*manager, "maps/ldp", 16);
  Map& map = writer;
  Entry removed;
  // Detaching lets a lookup answer with nothing, but a removal that meets damage still fails,
  // through an assertion that names the operation.
  EXPECT_EQ(errorOf<Bravik::AssertException>([&] { map.safeRemove(idOf(ldpTunnel, 5), removed); }),
            "PondoMap::safeRemove() in no man's land");
}

}  // namespace
