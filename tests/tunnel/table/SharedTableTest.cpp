// The tables of the sources of tunnels, within one process: what each operation counts and whom
// it tells. Between processes: tests/tunnel/table/MountTest.cpp.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sirrel/Counters.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>
#include <zav/reflection/Wrap.h>

#include "support/Checks.h"
#include "support/Entries.h"

namespace {

using namespace Testing;

/// The three counters of the tables, as differences from when it was made.
struct Counts {
  // Reads the counters once, at construction, so an object must be made just before the operations
  // it is to measure. Work on another table in between would be counted too.
  Counts() : start{now("entryIs"), now("entryDel"), now("entryNotify")} {}
  static U64 now(char const* name) { return *Sirrel::writer().counter(name); }
  // In the order writes, removals, notifications, which is how to read the expected triples below:
  // {2, 0, 2} is two writes, no removal and two notifications.
  std::vector<U64> moved() const {
    return {now("entryIs") - start[0], now("entryDel") - start[1], now("entryNotify") - start[2]};
  }
  std::vector<U64> start;
};

// Keeps what it hears in one list, in order of arrival: the number of the key for an entry, and
// the markers 0 and 99 for the two other calls. An LDP tunnel's id has its type in bits 47..44, so
// neither marker can be mistaken for one.
struct Listener : LdpTunnelTable::NotifieeConst {
  explicit Listener(Zav::Ptr<LdpTunnelTable const> const& table) {
    notifierIs(table);
    isRegisteredNotifieeIs(true);
  }
  void onEntry(TunnelId const& key) override { heard.push_back(key.value()); }
  void onEntryzavImmediate() override { heard.push_back(0); }
  void onTableType() override { heard.push_back(99); }
  std::vector<U64> heard;
};

// Takes one table through writing, removing and notifying. Each step has its own Counts, while the
// listener gathers the calls of the whole test for one comparison at the end.
TEST(SharedTable, CountsEveryWriteAndTellsItsObservers) {
  auto const table = ldpTunnelTableFactory("ldp");
  Listener listener(table);
  auto const entry = withVias<LdpTunnelTableEntry>(3);
  TunnelId const key = entry.tunnelId();

  // The second write stores an equal entry and still counts and notifies. Writes that change
  // nothing are not filtered out, though the table holds one row.
  Counts written;
  table->entryIs(entry);
  table->entryIs(entry);
  EXPECT_EQ(written.moved(), (std::vector<U64>{2, 0, 2}));
  EXPECT_EQ(table->entryCount(), 1U);
  EXPECT_EQ(table->entry(key), entry);

  // Removing a key that is absent counts as a removal but tells nobody. The answer is an entry
  // that tests as false and carries the preference 55, so a caller can tell it from a removed row.
  Counts absent;
  LdpTunnelTableEntry const none = table->entryDel(idOf(ldpTunnel, 77));
  EXPECT_EQ(absent.moved(), (std::vector<U64>{0, 1, 0}));
  EXPECT_TRUE(!none);
  EXPECT_EQ(none.entryPref(), TunnelEntryPref(55));

  Counts removed;
  EXPECT_EQ(table->entryDel(key), entry);
  EXPECT_EQ(removed.moved(), (std::vector<U64>{0, 1, 1}));

  // Only the notification of a single key moves the counter. The two calls after it leave all
  // three counters alone.
  Counts notified;
  table->entryNotify(key);
  table->entryNotifyCollection();
  table->entryNotifyMountStatus();
  EXPECT_EQ(notified.moved(), (std::vector<U64>{0, 0, 1}));
  // Four times the key: two writes, the removal of the present row, and entryNotify. The single 0
  // comes from the two uncounted calls that follow. The removal of the absent key left no trace.
  EXPECT_EQ(listener.heard,
            (std::vector<U64>{key.value(), key.value(), key.value(), key.value(), 0}));
}

// An observer is called while entryDel is still running and may change the table from there. The
// row to be answered must therefore not depend on what the table holds once the observers have
// returned.
TEST(SharedTable, ARemovalAnswersItsOwnRowWhateverItsObserversRemove) {
  auto const table = ldpTunnelTableFactory("ldp");
  table->entryIs(withVias<LdpTunnelTableEntry>(1));
  LdpTunnelTableEntry other(idOf(ldpTunnel, 8));
  table->entryIs(other);
  struct Remover : LdpTunnelTable::NotifieeConst {
    void onEntry(TunnelId const&) override {
      // A const observer sees its table as const, so the cast is needed to remove from it.
      // Removing 8 brings a second call, nested in the first. By then 8 has left the table, so the
      // check ends the chain.
      auto const removing = boost::const_pointer_cast<LdpTunnelTable>(notifier());
      if (removing->entryHas(idOf(ldpTunnel, 8))) removing->entryDel(idOf(ldpTunnel, 8));
    }
  } remover;
  remover.notifierIs(table);
  remover.isRegisteredNotifieeIs(true);
  EXPECT_EQ(table->entryDel(withVias<LdpTunnelTableEntry>(1).tunnelId()),
            withVias<LdpTunnelTableEntry>(1));
  // Both rows are gone: one by the call above, the other by the observer during that call.
  EXPECT_EQ(table->entryCount(), 0U);
}

TEST(SharedTable, RemovesAllOneByOne) {
  auto const table = srTunnelTableFactory("sr");
  // An empty table has no rows to remove, so nothing is counted. The call itself is not an
  // operation of its own in the counters.
  Counts emptyTable;
  table->entryDelAll();
  EXPECT_EQ(emptyTable.moved(), (std::vector<U64>{0, 0, 0}));
  for (U64 index = 1; index <= 3; ++index)
    table->entryIs(SrTunnelTableEntry(idOf(srTunnel, index)));
  // Each of the three rows counts as one removal and one notification, as if entryDel had been
  // called for each key.
  Counts three;
  table->entryDelAll();
  EXPECT_EQ(three.moved(), (std::vector<U64>{0, 3, 3}));
  EXPECT_EQ(table->entryCount(), 0U);
}

// Removes a row from under the walk of entryDelAll. The walk must neither stumble over the missing
// row nor remove it a second time, and must still reach the rows behind it.
TEST(SharedTable, RemovesAllOneByOneWhateverItsObserversRemoveMeanwhile) {
  auto const table = srTunnelTableFactory("sr");
  for (U64 index = 1; index <= 3; ++index)
    table->entryIs(SrTunnelTableEntry(idOf(srTunnel, index)));
  // The order of the walk is the table's own affair, so it is recorded first instead of being
  // assumed to be 1, 2, 3. The test relies on entryDelAll meeting the rows in this same order.
  std::vector<U64> order;
  for (auto entry = table->entryIteratorConst(); entry; ++entry)
    order.push_back(entry.key().value());
  // On hearing of the first removal, it removes the entry that the walk meets next.
  struct Remover : SrTunnelTable::NotifieeConst {
    // With the order a, b, c: hearing a makes the size 1, so b is removed from here. That calls
    // this method again with b, at size 2, which removes nothing. The walk then goes on to c.
    void onEntry(TunnelId const& key) override {
      heard.push_back(key.value());
      if (heard.size() == 1) table->entryDel(TunnelId(next));
    }
    // A plain pointer that may write, as the notifier of a const observer is const. It owns
    // nothing; the table is declared before the observer and so outlives it.
    SrTunnelTable* table = nullptr;
    U64 next = 0;
    std::vector<U64> heard;
  } remover;
  remover.table = table.get();
  remover.next = order[1];
  remover.notifierIs(table);
  remover.isRegisteredNotifieeIs(true);

  Counts removed;
  table->entryDelAll();
  // Three removals and not four: a second removal of the missing row would have been counted, as
  // removing an absent key is, though without a notification.
  EXPECT_EQ(removed.moved(), (std::vector<U64>{0, 3, 3}));
  EXPECT_EQ(remover.heard, order);
  EXPECT_EQ(table->entryCount(), 0U);
}

// Covers the second way to write: take a reference to the row inside the table, change it there,
// then commit. The commit is what counts the write and tells the observers.
TEST(SharedTable, CommitsWhatWasWrittenInPlace) {
  auto const table = nexthopGroupTunnelTableFactory("nexthopGroup");
  // Committing without an entry raises an exception instead of being ignored.
  EXPECT_THROW(table->entryCommit(nullptr), Pondo::RoleException);
  TunnelId const key = idOf(nexthopGroupTunnel, 4);
  // The key was not in the table before, so asking for direct access also makes its row. Counts is
  // made after the change, so the figures below belong to the commit alone.
  auto& entry = table->entryDirectWrite(key);
  entry.tepIs(IpGenPrefix("10.0.0.4/32"));
  Counts committed;
  table->entryCommit(&entry);
  EXPECT_EQ(committed.moved(), (std::vector<U64>{1, 0, 1}));
  EXPECT_EQ(table->entry(key).tep(), IpGenPrefix("10.0.0.4/32"));

  // An LDP entry can hold several vias. Setting index 2 in a new row gives a count of 3, because
  // indices 0 and 1 come into being with it. Reading after the commit shows that the grown row is
  // the one in the table.
  auto const ldp = ldpTunnelTableFactory("ldp");
  auto& variable = ldp->entryDirectWrite(idOf(ldpTunnel, 9));
  variable.viaIs(ViaIndex(2), mplsVia(2));
  ldp->entryCommit(&variable);
  EXPECT_EQ(ldp->entry(idOf(ldpTunnel, 9)).viaCount(), 3U);
}

// Makes each table by the name of its type, as a directory would, and checks the identity it has
// from the start. Adding a source means adding a row here.
TEST(SharedTable, HasTheIdentityOfItsSource) {
  struct Case {
    char const* type;
    TunnelType tableType;
    TunnelTableIdentifier id;
    bool contributes;
  };
  // The type of the tunnels does not identify a table: the last three share staticInterfaceTunnel
  // and differ in their identifiers. Five of the thirteen contribute to the tunnel RIB.
  std::vector<Case> const cases{
      {"BgpLuPushTunnelTable", bgpLuPushTunnel, bgpLuPushTunnelTable, false},
      {"BgpLuTunnelTable", bgpLuTunnel, bgpLuTunnelTable, true},
      {"LdpTunnelTable", ldpTunnel, ldpTunnelTable, true},
      {"RsvpTunnelTable", rsvpTunnel, rsvpTunnelTable, false},
      {"TiLfaTunnelTable", tiLfaTunnel, tiLfaTunnelTable, false},
      {"SrTunnelTable", srTunnel, srTunnelTable, true},
      {"SrTeSegmentListTunnelTable", srTeSegmentListTunnel, srTeSegmentListTunnelTable, false},
      {"StaticTunnelTable", staticTunnel, staticTunnelTable, true},
      {"NexthopGroupTunnelTable", nexthopGroupTunnel, nexthopGroupTunnelTable, true},
      {"EvpnVxlanTunnelTable", evpnVxlanTunnel, evpnVxlanTunnelTable, false},
      {"GreIntfTunnelTable", staticInterfaceTunnel, greTunnelInterfaceTunnelTable, false},
      {"IpsecGreIntfTunnelTable", staticInterfaceTunnel, ipsecGreTunnelInterfaceTunnelTable, false},
      {"IpsecVtiIntfTunnelTable", staticInterfaceTunnel, ipsecVtiTunnelInterfaceTunnelTable, false},
  };
  for (Case const& each : cases) {
    std::string const name = std::string("Tunnel::TunnelTable::") + each.type;
    SCOPED_TRACE(name);
    Zav::ZavType const* const type = Zav::typeNode(name);
    // The pointer is used right below, so a missing type has to end the test here. The same holds
    // for the cast to the base, which gives null for an entity of another kind.
    ASSERT_NE(type, nullptr);
    auto const entity = type->newEntityForDir("t", nullptr);
    auto const table = boost::dynamic_pointer_cast<TunnelTableBase>(entity);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->tableType(), each.tableType);
    EXPECT_EQ(table->tunnelTableId(), each.id);
    EXPECT_EQ(table->contributeToTunnelRib(), each.contributes);
    // Reflection can change the identifier, while the setter of the LDP table refuses to, as the
    // next test shows.
    Zav::wrap(entity)->set("tunnelTableId", Zav::wrap(invalidTunnelTable));
    EXPECT_EQ(table->tunnelTableId(), invalidTunnelTable);
  }
}

// Which setter runs depends on the static type of the call. The table's own one hides that of the
// base and raises, naming the attribute.
TEST(SharedTable, RefusesToChangeItsIdentityButItsBaseDoesNot) {
  auto const table = ldpTunnelTableFactory("ldp");
  // The value offered is the one the table already has, so even a write that would change nothing
  // is refused.
  EXPECT_EQ(
      errorOf<Zav::ImmutableAttrMutationException>([&] { table->tunnelTableIdIs(ldpTunnelTable); }),
      "Tunnel::TunnelTable::LdpTunnelTable::tunnelTableId");
  // Through the base reference the base's setter runs and the identifier does change. A virtual
  // setter would refuse here too.
  static_cast<TunnelTableBase&>(*table).tunnelTableIdIs(rsvpTunnelTable);
  EXPECT_EQ(table->tunnelTableId(), rsvpTunnelTable);
}

// The observer is registered with the same table but through the base's interface, which covers
// the attributes of the base and not the entries. Of the two changes below, only the one of the
// table type arrives.
TEST(SharedTable, AnObserverOfTheBaseHearsOnlyTheBase) {
  struct BaseListener : TunnelTableBase::NotifieeConst {
    void onTableType() override { ++heard; }
    int heard = 0;
  };
  auto const table = ldpTunnelTableFactory("ldp");
  BaseListener listener;
  listener.notifierIs(table);
  listener.isRegisteredNotifieeIs(true);
  table->entryIs(LdpTunnelTableEntry(idOf(ldpTunnel, 1)));
  table->tableTypeIs(srTunnel);
  EXPECT_EQ(listener.heard, 1);
}

// Uses the table by attribute names and wrapped values alone, and expects the results that the
// typed methods give.
TEST(SharedTable, ReflectionReachesTheEntries) {
  auto const table = Zav::wrap(Zav::Ptr<Zav::Entity>(ldpTunnelTableFactory("ldp")));
  auto const entry = withVias<LdpTunnelTableEntry>(2);
  auto const key = Zav::wrap(entry.tunnelId());
  // The key is left empty, since the entry carries its own. The lookups below find it under
  // entry.tunnelId().
  table->set("entry", {}, Zav::wrap(entry));
  EXPECT_EQ(table->count("entry"), 1U);
  EXPECT_TRUE(table->contains("entry", key));
  EXPECT_EQ(Zav::unwrap<LdpTunnelTableEntry>(table->get("entry", key)), entry);
  // The control object is reached as a function and not as an attribute, so get refuses the name
  // that call accepts.
  EXPECT_THROW(table->get("entryControl"), Zav::OpNotSupportedException);
  EXPECT_NE(table->call("entryControl"), nullptr);

  std::vector<U64> walked;
  for (auto each = table->iterator("entry"); each; ++each) {
    walked.push_back(Zav::unwrap<TunnelId>(each.key()).value());
  }
  EXPECT_EQ(walked, std::vector<U64>{entry.tunnelId().value()});
  // An iterator that is to start at an absent key is at its end at once.
  EXPECT_FALSE(table->iterator("entry", Zav::wrap(idOf(ldpTunnel, 5))));
  EXPECT_EQ(Zav::unwrap<LdpTunnelTableEntry>(table->remove("entry", key)), entry);
}

TEST(EvpnVxlanTunnelTable, HandsOutIndicesUpToItsLimit) {
  auto const table = evpnVxlanTunnelTableFactory("evpn");
  struct AllocatorListener : EvpnVxlanTunnelTable::NotifieeConst {
    void onLastAllocatedId() override { ++heard; }
    int heard = 0;
  } listener;
  listener.notifierIs(table);
  listener.isRegisteredNotifieeIs(true);

  // Both methods draw on one sequence that starts at 1, so the tunnel takes index 1 and the plain
  // id that follows is 2.
  EXPECT_EQ(table->newTunnelId(), idOf(evpnVxlanTunnel, 1));
  EXPECT_EQ(table->newId(), Id64(2));
  // Setting the value already held and adding 0 change nothing, so the listener stays at the 2
  // calls that the two allocations caused. Entry writes differ: they notify even when equal.
  table->lastAllocatedIdIs(Id64(2));
  table->lastAllocatedIdInc(Id64(0));
  EXPECT_EQ(listener.heard, 2);
  // Places the allocator two short of exhaustion by hand: 0xFFFFFFFF is still handed out, the next
  // request raises. The failed request leaves the last id as it was, without wrapping to 0.
  table->lastAllocatedIdIs(Id64(0xFFFFFFFE));
  EXPECT_EQ(table->newId(), Id64(0xFFFFFFFF));
  EXPECT_EQ(errorOf([&] { table->newId(); }), "Reached maximum number of IDs.");
  EXPECT_EQ(table->lastAllocatedId(), Id64(0xFFFFFFFF));
}

TEST(EvpnVxlanTunnelTable, ReflectionCallsTheAllocatorAndRefusesToSetItsLimit) {
  auto const table = Zav::wrap(Zav::Ptr<Zav::Entity>(evpnVxlanTunnelTableFactory("evpn")));
  EXPECT_EQ(Zav::unwrap<Id64>(table->call("newId")), Id64(1));
  // The index is 2 because the call of newId just before took 1; reflection shares the sequence
  // too.
  EXPECT_EQ(Zav::unwrap<TunnelId>(table->call("newTunnelId")), idOf(evpnVxlanTunnel, 2));
  table->set("lastAllocatedId", Zav::wrap(Id64(9)));
  EXPECT_EQ(Zav::unwrap<Id64>(table->get("lastAllocatedId")), Id64(9));
  // The limit can be read but not set, unlike the last allocated id above.
  EXPECT_EQ(Zav::unwrap<U64>(table->get("maxId")), 0xFFFFFFFFU);
  EXPECT_THROW(table->set("maxId", Zav::wrap(U64{1})), Zav::OpNotSupportedException);
  EXPECT_EQ(Zav::unwrap<Zav::String>(table->call("tunKernelIntfName", {Zav::wrap(idOf(6, 0x2b))})),
            "t0x2b");
  // The table accepts a row whose index was not handed out: the last id went from 2 straight to 9,
  // and this entry uses 3.
  EvpnVxlanTunnelEntry entry(idOf(evpnVxlanTunnel, 3));
  entry.vlanIdIs(10);
  table->set("entry", {}, Zav::wrap(entry));
  EXPECT_EQ(Zav::unwrap<EvpnVxlanTunnelEntry>(table->get("entry", Zav::wrap(entry.key()))), entry);
}

// The name is "t0x" and the index in hexadecimal, without type or address family. Reading a name
// puts the EVPN type back, and answers the invalid id for a text it does not accept.
TEST(EvpnVxlanTunnelTable, NamesKernelInterfacesAndReadsOnlyThoseNames) {
  using Table = EvpnVxlanTunnelTable;
  EXPECT_EQ(Table::tunKernelIntfName(idOf(evpnVxlanTunnel, 0x1a)), "t0x1a");
  // Bit 43 is the IPv6 flag and no part of the index, so both ids get the same name and the flag
  // is lost on the way back.
  EXPECT_EQ(Table::tunKernelIntfName(idOf(evpnVxlanTunnel, 0x1a | U64{1} << 43)), "t0x1a");
  EXPECT_EQ(Table::tunKernelIntfName(TunnelId()), "t0x0");
  struct Case {
    char const* name;
    TunnelId id;
  };
  // The largest index, 2^43 - 1, takes eleven digits. Twelve are refused even where leading zeros
  // make the value 1. Capitals are read, but a sign, a stray letter, a missing digit or another
  // prefix gives the invalid id.
  std::vector<Case> const cases{
      {"t0x1a", idOf(evpnVxlanTunnel, 0x1a)},
      {"t0x1A", idOf(evpnVxlanTunnel, 0x1a)},
      {"t0x7ffffffffff", idOf(evpnVxlanTunnel, (U64{1} << 43) - 1)},
      {"t0x", TunnelId()},
      {"t0x1g", TunnelId()},
      {"t0x-1", TunnelId()},
      {"fa1", TunnelId()},
      {"x1a", TunnelId()},
      {"t0x000000000001", TunnelId()},
  };
  for (Case const& each : cases) {
    EXPECT_EQ(Table::tunKernelIntfTunnelId(each.name), each.id) << each.name;
  }
  // Being the interface of a dynamic tunnel is not enough: that of an LDP tunnel with the same
  // index is refused, as is an Ethernet port.
  EXPECT_TRUE(Table::isValidEvpnIntf(idOf(evpnVxlanTunnel, 3).intfId()));
  EXPECT_FALSE(Table::isValidEvpnIntf(idOf(ldpTunnel, 3).intfId()));
  EXPECT_FALSE(Table::isValidEvpnIntf(IntfId("Ethernet1")));
}

TEST(L3IntfTunnelTableBase, NamesTunnelsAfterTheirInterfaces) {
  auto const base = l3IntfTunnelTableBaseFactory("intf");
  EXPECT_EQ(base->tableType(), staticInterfaceTunnel);
  EXPECT_EQ(base->tunnelTableId(), invalidTunnelTable);
  // Only the low 16 bits of the number are kept: 70000 - 65536 = 4464. Naming the interface from
  // the id therefore gives Tunnel4464 and not the name that went in.
  TunnelId const id = base->newTunnelId(IntfId("Tunnel70000"));
  EXPECT_EQ(id, idOf(staticInterfaceTunnel, 70000 & 0xFFFF));
  EXPECT_EQ(L3IntfTunnelTableBase::tunnelIntfId(id), IntfId("Tunnel4464"));
  // The IPv6 flag in bit 43 is left out of the name, so index 5 gives Tunnel5 with or without it.
  EXPECT_EQ(L3IntfTunnelTableBase::tunnelIntfId(idOf(staticInterfaceTunnel, 5 | U64{1} << 43)),
            IntfId("Tunnel5"));
  EXPECT_EQ(errorOf([] { L3IntfTunnelTableBase::tunnelIntfId(idOf(ldpTunnel, 1)); }),
            "tunnelId.tunnelType() == staticInterfaceTunnel_");
  // 65536 is the first index past the 16 bits. Here it is refused, whereas newTunnelId cuts a
  // number that is too large.
  EXPECT_EQ(
      errorOf([] { L3IntfTunnelTableBase::tunnelIntfId(idOf(staticInterfaceTunnel, 65536)); }),
      "tunnelId.tunnelIndex() <= Zav::maxU16()");
}

TEST(TunnelRib, DumpsItsRows) {
  auto const rib = tunnelRibFactory("rib");
  EXPECT_TRUE(!rib->id());
  rib->idIs(3);
  TunnelRibEntry entry(IpGenPrefix("10.0.0.1/32"));
  entry.addTunnelId(idOf(ldpTunnel, 0x1a));
  rib->entryIs(entry);
  // Removing an absent prefix answers an entry with the default prefix, not with the one that was
  // asked for.
  EXPECT_EQ(rib->entryDel(IpGenPrefix("10.0.0.2/32")), TunnelRibEntry(IpGenPrefix()));

  std::ostringstream dump;
  rib->dumpState(Brel::dumpContextFactory(dump), 0);
  // The sequence number is read from the entries' control object, so the expected text does not
  // depend on how many changes came before. The tunnel index is printed in hexadecimal, without a
  // prefix.
  EXPECT_EQ(dump.str(),
            "TunnelRib id 3\n"
            "TunnelRibEntries pondo seqno " +
                std::to_string(rib->entryControl()->sequence()) +
                "\n"
                "  entries #1\n"
                "    TunnelRibEntry 10.0.0.1/32 metric 0 metric2 0 pref 0 pref2 0\n"
                "      tunnelIds #1\n"
                "        type ldpTunnel index 1a\n");
}

// The second argument is the indentation of the heading; entries stand two columns further in, so
// 4 gives 4 and then 6. Only the start is compared in the second dump, as the rest is the entry's
// own text.
TEST(SrTeSegmentListTunnelTable, DumpsItsEntriesFurtherIn) {
  auto const table = srTeSegmentListTunnelTableFactory("srTe");
  std::ostringstream empty;
  table->dumpState(Brel::dumpContextFactory(empty), 0);
  EXPECT_EQ(empty.str(), "entries #0 \n");
  table->entryIs(SrTeSegmentListTunnelTableEntry(idOf(srTeSegmentListTunnel, 1)));
  std::ostringstream one;
  table->dumpState(Brel::dumpContextFactory(one), 4);
  EXPECT_TRUE(one.str().starts_with("    entries #1 \n      ")) << one.str();
}

TEST(TunnelTableMounter, KnowsTheThirteenTablesByIdentifier) {
  struct Case {
    TunnelTableIdentifier id;
    char const* name;
    char const* type;
  };
  // The mount name, the type and the identifier are written differently for several sources, as
  // with greTunnelInterface and GreIntfTunnelTable, so none can be formed from another by a simple
  // rule.
  std::vector<Case> const cases{
      {bgpLuTunnelTable, "bgpLu", "Tunnel::TunnelTable::BgpLuTunnelTable"},
      {greTunnelInterfaceTunnelTable,
       "greTunnelInterface",
       "Tunnel::TunnelTable::GreIntfTunnelTable"},
      {ipsecVtiTunnelInterfaceTunnelTable,
       "ipsecVtiTunnelInterface",
       "Tunnel::TunnelTable::IpsecVtiIntfTunnelTable"},
      {ipsecGreTunnelInterfaceTunnelTable,
       "ipsecGreTunnelInterface",
       "Tunnel::TunnelTable::IpsecGreIntfTunnelTable"},
      {tiLfaTunnelTable, "tiLfa", "Tunnel::TunnelTable::TiLfaTunnelTable"},
  };
  for (Case const& each : cases) {
    TunnelTableMountInfo const info = TunnelTableMounter::getMountInfo(each.id);
    EXPECT_EQ(info.tableInfo().tableName(), each.name);
    EXPECT_EQ(info.tableInfo().tableType(), each.type);
    EXPECT_EQ(info.tableInfo().mountPath(), std::string("tunnel/table/") + each.name);
    EXPECT_EQ(info.writerMountInfo().stringValue(), "type 0 entry=1024");
    // The type is held as text, so a misspelling would not stop the build. This finds it by
    // looking the name up.
    EXPECT_NE(Zav::typeNode(each.type), nullptr);
  }
  // A number past the last table gives an empty answer, whereas the invalid identifier raises.
  // Callers have to deal with both.
  EXPECT_TRUE(!TunnelTableMounter::getMountInfo(TunnelTableIdentifier{14}));
  EXPECT_EQ(errorOf([] { TunnelTableMounter::getMountInfo(invalidTunnelTable); }),
            "Must give a valid TunnelTableIdentifier.");
  EXPECT_EQ(errorOf([] { TunnelTableMounter().mountWriter(invalidTunnelTable); }),
            "Must give a valid TunnelTableIdentifier.");
}

// The constructor forms the path from the name, but it is a value of its own afterwards. It takes
// part in comparison and survives the trip through text, where forming it anew would bring back
// tunnel/table/x.
TEST(TunnelTableInfo, KeepsAMountPathThatWasChanged) {
  TunnelTableInfo info("x", "T");
  EXPECT_EQ(info.mountPath(), "tunnel/table/x");
  TunnelTableInfo moved = info;
  moved.mountPathIs("elsewhere");
  EXPECT_FALSE(moved == info);
  EXPECT_EQ(Zav::strepToValue<TunnelTableInfo>(Zav::valueToStrep(moved)), moved);
  EXPECT_FALSE(TunnelTableInfo() ==
               Zav::strepToValue<TunnelTableInfo>(
                   "Value('Tunnel::TunnelTable::TunnelTableInfo', ** {'tableName': '', "
                   "'tableType': '', 'mountPath': ''})"));
  TunnelTableMountInfo const mountInfo = TunnelTableMounter::getMountInfo(ldpTunnelTable);
  EXPECT_EQ(Zav::strepToValue<TunnelTableMountInfo>(Zav::valueToStrep(mountInfo)), mountInfo);
}

}  // namespace
