/*
 * Checks the values that tunnel tables hold: default preferences, order, hash, string and byte
 * forms, reflection and state dumps. Many cases take an entry with a fixed head from withHead() or
 * withVias() and compare one operation with a literal or with a second way of computing the
 * result. A value can be reached through C++ operators, through reflection with Zav::wrap() and
 * through text, and several cases record where these disagree.
 */
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/table/TunnelTable.h>
#include <vantrel/Vantrel.h>
#include <zav/reflection/Wrap.h>

#include "support/Entries.h"

namespace {

using namespace Testing;

// The head that withHead() and withVias() give, without the key. 123145302310938 is 7 times 2 to
// the 44th plus 26, which the dump further down prints as type IS-IS SR and index 1a.
std::string const headText =
    "'tep': 10.0.0.9/32, 'nexthopTunnelId': 123145302310938, 'entryPref': 40";

// Entry decides which type's comparison is asked. Naming a base explicitly binds derived arguments
// to that base, so the same pair can be compared as either type.
template <typename Entry>
bool reflectedLess(Entry const& a, Entry const& b) {
  return Zav::unwrap<bool>(Zav::wrap(a)->evaluate(Zav::AttributeOp::less, Zav::wrap(b)));
}

template <typename Entry>
std::string dumpOf(Entry const& entry, U32 indent) {
  std::ostringstream text;
  entry.dumpState(Brel::dumpContextFactory(text), indent);
  return text.str();
}

// Looks each type up by its registered name and reads the preference through reflection, so that
// one loop covers them without naming a C++ type per row.
TEST(Entry, EachTypeStartsWithItsOwnPreference) {
  std::pair<char const*, U8> const types[] = {
      {"TunnelTableEntry", 255},
      {"L3IntfTunnelTableEntry", 0},
      {"IgpTunnelTableEntryBase", 0},
      {"StaticTunnelTableEntry", 15},
      {"NexthopGroupTunnelTableEntry", 25},
      {"LdpTunnelTableEntry", 55},
      {"SrTunnelTableEntry", 65},
      {"BgpLuTunnelTableEntry", 85},
      {"BgpLuPushTunnelTableEntry", 255},
      {"GreIntfTunnelTableEntry", 255},
      {"IpsecGreIntfTunnelTableEntry", 255},
      {"IpsecVtiIntfTunnelTableEntry", 255},
      {"SrTeSegmentListTunnelTableEntry", 255},
      {"FrrTunnelTableEntry", 255},
      {"RsvpTunnelTableEntry", 255},
      {"TiLfaTunnelTableEntry", 255},
  };
  for (auto const& [name, pref] : types) {
    auto const entry = Zav::typeNode(std::string("Tunnel::TunnelTable::") + name)->genericIf();
    EXPECT_EQ(Zav::unwrap<TunnelEntryPref>(entry->get("entryPref")), pref) << name;
  }
  EXPECT_EQ(BgpLuTunnelTableEntry().contribution(), nonContributing);
  EXPECT_FALSE(!IgpTunnelTableEntryBase(TunnelId(), 55));
}

// The source's preference of 40 must survive as well, instead of the 15 that a
// StaticTunnelTableEntry starts with.
TEST(Entry, BuiltFromAnotherTypesHeadKeepsAllOfItAndNoVias) {
  auto const source = withVias<LdpTunnelTableEntry>(2);
  EXPECT_EQ(StaticTunnelTableEntry(source), withHead<StaticTunnelTableEntry>());
  EXPECT_EQ(BgpLuPushTunnelTableEntry(source), withHead<BgpLuPushTunnelTableEntry>());
}

TEST(Entry, OrdersByPreferenceThenByTheDefaultOfItsTypeThenByTheRest) {
  auto const entry = [](U8 pref, U32 type, U64 index, char const* tep = "none", U64 nexthop = 0) {
    TunnelTableEntry head(idOf(type, index), pref);
    head.tepIs(IpGenPrefix(tep));
    head.nexthopTunnelIdIs(nexthop);
    return head;
  };
  expectAscending<TunnelTableEntry>({
      entry(10, rsvpTunnel, 9),
      entry(200, staticTunnel, 9),
      entry(200, nexthopGroupTunnel, 9),
      entry(200, ldpTunnel, 1, "10.0.0.2/32", 2),
      entry(200, ldpTunnel, 2, "10.0.0.1/32", 2),
      entry(200, ldpTunnel, 2, "10.0.0.2/32", 1),
      entry(200, ldpTunnel, 2, "10.0.0.2/32", 2),
      entry(200, srTunnel, 1),
      entry(200, bgpLuTunnel, 1),
      entry(200, invalidTunnel, 1),
      entry(200, maxTunnelType, 1),
  });
}

// The type is examined before anything is decided: preferences 1 and 2 would settle the first two
// pairs, yet the comparison raises, whichever side has the unnamed type.
TEST(Entry, WithAnUnnamedTypeHasNoOrderAtAll) {
  auto const expectRefused = [](auto const& a, auto const& b) {
    EXPECT_EQ(errorOf<Zav::InternalException>([&] { return a < b; }), "Unknown tunnel type");
  };
  expectRefused(TunnelTableEntry(idOf(13, 1), 1), TunnelTableEntry(idOf(ldpTunnel, 1), 2));
  expectRefused(TunnelTableEntry(idOf(ldpTunnel, 1), 1), TunnelTableEntry(idOf(14, 1), 2));
  expectRefused(GreIntfTunnelTableEntry(idOf(13, 1)), GreIntfTunnelTableEntry(idOf(13, 1)));
  expectRefused(FrrTunnelTableEntry(idOf(13, 1)), FrrTunnelTableEntry(idOf(13, 1)));
}

TEST(Entry, InterfaceEntriesOrderByViasButNotThroughReflection) {
  auto const entry = [](U8 pref, std::vector<U32> const& vias) {
    GreIntfTunnelTableEntry made;
    made.entryPrefIs(pref);
    // viaCount() is the next free slot, so this appends.
    for (U32 const n : vias) made.viaIs(made.viaCount(), via(n));
    return made;
  };
  expectAscending<GreIntfTunnelTableEntry>(
      {entry(1, {9}), entry(2, {}), entry(2, {1}), entry(2, {1, 2}), entry(2, {2})});
  // Asked as L3IntfTunnelTableEntry, reflection compares the vias. Asked as
  // GreIntfTunnelTableEntry it leaves them out, so equal preferences give false although operator<
  // orders the pair.
  EXPECT_TRUE(reflectedLess<L3IntfTunnelTableEntry>(entry(2, {1}), entry(2, {2})));
  EXPECT_FALSE(reflectedLess(entry(2, {1}), entry(2, {2})));
  EXPECT_TRUE(reflectedLess(entry(1, {2}), entry(2, {1})));
}

TEST(Entry, FrrEntriesOrderByViasButNotThroughReflection) {
  auto const entry = [](U8 pref, U32 primary, U32 bypass, bool usable) {
    RsvpTunnelTableEntry made;
    made.entryPrefIs(pref);
    made.viaIs(mplsVia(primary));
    made.bypassViaIs(mplsVia(bypass));
    made.isPrimaryViaUsableIs(usable);
    return made;
  };
  // The criteria apply in the order preference, primary via, bypass via, usable flag, with false
  // before true.
  expectAscending<RsvpTunnelTableEntry>({entry(1, 2, 2, true),
                                         entry(2, 1, 2, true),
                                         entry(2, 2, 1, true),
                                         entry(2, 2, 2, false),
                                         entry(2, 2, 2, true)});
  EXPECT_TRUE(reflectedLess<FrrTunnelTableEntry>(entry(2, 1, 1, true), entry(2, 2, 1, true)));
  EXPECT_FALSE(reflectedLess(entry(2, 1, 1, true), entry(2, 2, 1, true)));
}

TEST(Entry, InterfaceEntriesHashViasIdAndEndpointRecord) {
  auto entry = withVias<IpsecVtiIntfTunnelTableEntry>(2);
  entry.tunnelInfoIs(tunnelInfo<IpsecVtiTunnelInfo>());
  // Hashes are nested: those of the vias in slot order and then that of the id are hashed
  // together. Endpoint, preference and nexthop id are absent, so entries that differ just in these
  // hash alike.
  U32 const base = referenceHash(
      join({imageOf(via(1).hash()), imageOf(via(2).hash()), imageOf(entry.tunnelId().hash())}));
  EXPECT_EQ(entry.L3IntfTunnelTableEntry::hash(), base);
  U32 const whole = referenceHash(join({imageOf(base), imageOf(entry.tunnelInfo().hash())}));
  EXPECT_EQ(entry.hash(), whole);
  EXPECT_EQ(Zav::unwrap<U32>(Zav::wrap(entry)->call("hash")), whole);
}

TEST(Entry, OfATableLeavesItsKeyOutOfItsStringFormButNotOutOfEquality) {
  EXPECT_EQ(valueToStrep(withHead<TunnelTableEntry>()),
            "Value('Tunnel::TunnelTable::TunnelTableEntry', ** {'tunnelId': 52780853100549, " +
                headText + "})");
  auto entry = withVias<StaticTunnelTableEntry>(1);
  entry.setName("ab");
  EXPECT_EQ(valueToStrep(entry),
            "Value('Tunnel::TunnelTable::StaticTunnelTableEntry', ** {" + headText + ", 'via': [" +
                valueToStrep(mplsVia(1)) + "], 'backupVia': [], 'name': [97, 98]})");
  EXPECT_NE(StaticTunnelTableEntry(1), StaticTunnelTableEntry(2));

  auto const group = withHead<NexthopGroupTunnelTableEntry>();
  // Parsing cannot restore a key that the text leaves out, so the strings agree while the parsed
  // id is the default one.
  auto const parsed = Zav::strepToValue<NexthopGroupTunnelTableEntry>(valueToStrep(group));
  EXPECT_EQ(valueToStrep(parsed), valueToStrep(group));
  EXPECT_EQ(parsed.tunnelId(), TunnelId());
}

TEST(Entry, OnlyTheRsvpAndTiLfaParsersForgetThePreference) {
  expectReadsBack(withHead<FrrTunnelTableEntry>());
  // The text road loses the preference of 40 and leaves the default 255, while the byte road
  // through logged() and received() brings the whole entry back.
  auto const check = []<typename Entry>(Entry const& entry) {
    auto const parsed = Zav::strepToValue<Entry>(valueToStrep(entry));
    EXPECT_EQ(parsed.entryPref(), 255);
    EXPECT_EQ(parsed.tep(), entry.tep());
    EXPECT_EQ(received<Entry>(logged(entry)), entry);
  };
  check(withHead<RsvpTunnelTableEntry>());
  check(withHead<TiLfaTunnelTableEntry>());
}

TEST(Entry, AnArrayTravelsAsAllItsSlotsAndComesBackFull) {
  auto entry = withVias<BgpLuTunnelTableEntry>(2);
  entry.viaIs(7, via(7));
  entry.viaDel(7);  // what a slot once held must not travel
  entry.bgpLinkBwIs(1.5F);
  Bytes const bytes = logged(entry);
  // A head of 41 bytes, then 512 slots of 28 bytes whether used or not, then the remaining fields:
  // 14441 bytes in total.
  EXPECT_EQ(bytes.size(), 41 + 512 * 28 + 40 + 24U);
  auto const copy = received<BgpLuTunnelTableEntry>(bytes);
  EXPECT_NE(copy, entry);
  // Writing the last slot, even with a default via, raises the count of entry from 2 to 512, which
  // is what the copy has.
  entry.viaIs(511, Via());
  EXPECT_EQ(copy, entry);

  auto const named = received<StaticTunnelTableEntry>(logged(StaticTunnelTableEntry()));
  EXPECT_EQ(named.viaCount() + named.backupViaCount() + named.nameCount(), 512 + 512 + 128U);
  static_assert(!Zav::Streamed<TunnelRibEntry>);
}

TEST(Entry, RefusesAnIdOrVniOutOfRangeFromAPeerOrAText) {
  std::string const error =
      "TunnelId::value < TunnelId::minValue or > TunnelId::maxValue not allowed";
  // An id travels as eight bytes with the highest first, so a 1 in its second byte adds 2 to the
  // 48th. That is 281474976710656, the number that the text below spells out.
  for (std::size_t const offset : {1U, 33U}) {
    Bytes bytes = logged(LdpTunnelTableEntry());
    bytes[offset] = 1;
    EXPECT_EQ(errorOf([&] { received<LdpTunnelTableEntry>(bytes); }), error);
  }
  EXPECT_EQ(errorOf([] {
              // The text breaks off right after the number and still gets the range error, so the
              // check comes before the closing brackets are looked for.
              Zav::strepToValue<TunnelTableEntry>(
                  "Value('Tunnel::TunnelTable::TunnelTableEntry', ** {'tunnelId': 281474976710656");
            }),
            "tunnelId: " + error);
  EXPECT_EQ(errorOf([] { received<EvpnVxlanTunnelEntry>(hex("0001000000000000")); }), error);
  EXPECT_EQ(errorOf([] {
              received<EvpnVxlanTunnelEntry>(join({zeros(18), hex("ffffffff")}));
            }),
            "VniExt::value < VniExt::min or > VniExt::max not allowed");
}

// The bound has to be checked before the number is narrowed: 65536 cut to 16 bits, or 256 cut to
// 8, would be the valid index 0. A negative number gets another message, which quotes the range of
// the storage, 0 to 65535, and not the bound of the index.
TEST(Entry, AnIndexParsedAboveItsBoundRaisesItsRangeTextHoweverWideTheNumber) {
  std::string const via = "ViaIndex::value < ViaIndex::min or > ViaIndex::max not allowed";
  std::string const name = "NameIndex::value < NameIndex::min or > NameIndex::max not allowed";
  struct {
    char const* type;
    char const* text;
    std::string error;  ///< empty where the text parses
  } const cases[] = {
      {"ViaIndex", "511", ""},
      {"ViaIndex", "512", via},
      {"ViaIndex", "65536", via},  // above the 16 bits that hold it
      {"ViaIndex", "18446744073709551616", via},
      {"ViaIndex", "-1", "value: '-1' is not a number from 0 to 65535"},
      {"NameIndex", "127", ""},
      {"NameIndex", "128", name},
      {"NameIndex", "256", name},  // above its 8 bits
  };
  for (auto const& [type, text, error] : cases) {
    SCOPED_TRACE(std::string(type) + " " + text);
    Zav::ZavType const* const index = Zav::typeNode(std::string("Tunnel::TunnelTable::") + type);
    ASSERT_NE(index, nullptr);
    if (error.empty()) {
      EXPECT_EQ(index->parse(text)->strRep(), text);
    } else {
      EXPECT_EQ(errorOf([&] { index->parse(text); }), error);
    }
  }
}

// Comparing bytes would give the opposite in both cases: the two zeros differ in their sign bit,
// and the two NaNs are made from the same value.
TEST(Entry, ALinkBandwidthComparesAsAFloat) {
  auto const entry = [](float bandwidth) {
    return with(BgpLuTunnelTableEntry(), [&](auto& made) { made.bgpLinkBwIs(bandwidth); });
  };
  EXPECT_EQ(entry(0.0F), entry(-0.0F));
  EXPECT_NE(entry(NAN), entry(NAN));
}

TEST(Entry, ANameIsCutAt128Bytes) {
  StaticTunnelTableEntry entry;
  entry.setName(std::string(200, 'x'));
  EXPECT_EQ(entry.getName(), std::string(128, 'x'));
  entry.setName(std::string("a\0b", 3));
  EXPECT_EQ(entry.getName(), std::string("a\0b", 3));
  // A shorter name has to clear what the longer one left: slot 3 held an x before.
  EXPECT_EQ(entry.name(3), 0);
  entry.setName("");
  EXPECT_TRUE(!entry);
}

TEST(Entry, AViaIntoATunnelIsAppendedOrElseTraced) {
  TunnelId const tunnel = idOf(ldpTunnel, 5);
  BgpLuPushTunnelTableEntry entry;
  // Slot 510 brings the count to 511, so exactly one slot is left for the via that the next call
  // appends.
  entry.viaIs(510, via(1));
  entry.tunnelIdViaIs(tunnel);
  EXPECT_EQ(entry.via(511), Via(IpGenAddr("0.0.0.0"), tunnel.intfId()));

  auto const full = entry;
  entry.tunnelIdViaIs(tunnel);                // with nowhere to trace
  for (int round = 0; round != 2; ++round) {  // a second file has to learn the message anew
    Vantrel::TraceFile file;
    Vantrel::TraceHandle handle(&file);
    // A global that points at a local. It is reset right after the call, before handle goes out of
    // scope and before a failed assertion can leave the test.
    Vantrel::defaultVantrelHandle = &handle;
    entry.tunnelIdViaIs(tunnel);
    Vantrel::defaultVantrelHandle = nullptr;
    auto const lines = file.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].file, "TunnelTable");
    EXPECT_EQ(lines[0].text,
              "BgpLuPushTunnelTableEntry already has the maximum number of vias (512), so cannot "
              "add tunnelId 52776558133253");
  }
  EXPECT_EQ(entry, full);
}

TEST(Entry, ReflectionReachesAnArraySlotBySlot) {
  auto const entry = Zav::wrap(LdpTunnelTableEntry());
  auto const slot = [](U32 index) { return Zav::wrap(ViaIndex(index)); };
  // Setting slot 2 of an empty array brings slots 0 and 1 into being with default values, hence
  // the count of 3.
  entry->set("via", slot(2), Zav::wrap(mplsVia(1)));
  EXPECT_EQ(entry->count("via"), 3U);
  EXPECT_TRUE(entry->contains("via", slot(0)) && !entry->contains("via", slot(3)));
  EXPECT_FALSE(entry->iterator("via", slot(3)));

  std::string walked;
  for (auto via = entry->iterator("via", slot(1)); via; ++via) {
    walked += via.key()->strRep() + ":" + via.value()->get("nexthop")->strRep() + " ";
  }
  EXPECT_EQ(walked, "1:none 2:10.0.0.1 ");

  // Adding gives an index of 512 without an error; the bound is checked when that index is used on
  // the entry.
  auto const beyond = slot(511)->evaluate(Zav::AttributeOp::plus, slot(1));
  EXPECT_EQ(errorOf([&] { entry->get("via", beyond); }),
            "ViaIndex::value < ViaIndex::min or > ViaIndex::max not allowed");
  EXPECT_EQ(Zav::unwrap<MplsVia>(entry->remove("via", slot(2))), mplsVia(1));
  // Removing the last via that was set drops the default ones before it too: the count goes from 3
  // to 0, not to 2.
  EXPECT_EQ(entry->count("via"), 0U);
  EXPECT_THROW(entry->set("tunnelId", Zav::wrap(TunnelId(1))), Zav::OpNotSupportedException);
}

TEST(SrTeEntry, DumpsItsHeadAndEachVia) {
  auto entry = withHead<SrTeSegmentListTunnelTableEntry>();
  entry.viaIs(1, mplsVia(1));
  EXPECT_EQ(dumpOf(entry, 0),
            "TunnelId: (Type: LDP, Index: 5)\n"
            "tep: 10.0.0.9/32\n"
            "nextHopTunnelId: (Type: IS-IS SR, Index: 1a)\n"
            "Vias #2 \n"
            "  nextHop: none, intfId: , labels: []\n"
            "  nextHop: 10.0.0.1, intfId: Ethernet1, labels: [17 16 ]\n");
  EXPECT_TRUE(dumpOf(entry, 4).starts_with("    TunnelId: (Type: LDP, Index: 5)\n    tep"));
  EXPECT_THROW(entry.dumpState(nullptr, 0), Zav::RangeException);
}

TEST(SrTeEntry, TheDumpStopsAtALabelStackThatIsTooDeep) {
  Bytes record = recordOf(withVias<SrTeSegmentListTunnelTableEntry>(1));
  record[48 + 28 + 4] = 8;
  SrTeSegmentListTunnelTableEntry entry;
  // The altered depth is accepted here. The error comes when the dump reaches the labels, after
  // the heading has been written.
  entry.deserialize(record.data(), static_cast<U32>(record.size()));
  std::ostringstream text;
  EXPECT_EQ(errorOf([&] { entry.dumpState(Brel::dumpContextFactory(text), 0); }),
            "MplsStackEntryIndex::value < MplsStackEntryIndex::min or > MplsStackEntryIndex::max "
            "not allowed");
  EXPECT_TRUE(text.str().ends_with("Vias #1 \n"));
}

// Removal fills the gap with the last id, so order is not kept: {1, 2, 3} without 1 becomes {3,
// 2}. Adding an id twice or removing an absent one changes nothing, and {1, 0, 2} without 2 leaves
// {1}, with no 0 at the end.
TEST(RibEntry, KeepsItsTunnelsAsASet) {
  struct {
    std::vector<U64> added;
    U64 removed;
    std::vector<U64> left;
  } const cases[] = {
      {{1, 2, 1, 3}, 9, {1, 2, 3}},
      {{1, 2, 3}, 1, {3, 2}},
      {{1, 2, 3}, 3, {1, 2}},
      {{1}, 1, {}},
      {{1, 0, 2}, 2, {1}},
  };
  for (auto const& [added, removed, left] : cases) {
    TunnelRibEntry entry;
    for (U64 const id : added) entry.addTunnelId(id);
    entry.delTunnelId(removed);
    std::vector<U64> ids;
    for (TunnelId const id : entry.tunnelIdIteratorConst()) ids.push_back(id.value());
    EXPECT_EQ(ids, left);
    EXPECT_FALSE(entry.hasTunnelId(removed));
  }
}

TEST(RibEntry, WhenFullRefusesOnlyANewTunnel) {
  TunnelRibEntry entry;
  for (U64 id = 1; id <= 512; ++id) entry.addTunnelId(id);
  TunnelRibEntry const full = entry;
  // 512 is already in the set, so a full entry accepts it; 513 would need slot 512, one past the
  // last.
  entry.addTunnelId(512);
  EXPECT_EQ(
      errorOf([&] { entry.addTunnelId(513); }),
      "TunnelIdCollIndex::value < TunnelIdCollIndex::min or > TunnelIdCollIndex::max not allowed");
  EXPECT_EQ(entry, full);
}

TEST(RibEntry, DumpsItsNumbersAndEachTunnel) {
  TunnelRibEntry entry(IpGenPrefix("10.0.0.9/32"));
  entry.metricIs(1);
  entry.metric2Is(2);
  entry.prefIs(3);
  entry.pref2Is(4);
  // Slot 0 stays at its default and is dumped as invalidTunnel. The index is 2 to the 32nd plus
  // 26, of which the dump prints the low 32 bits, 1a.
  entry.tunnelIdIs(1, idOf(ldpTunnel, 0x10000001A));
  EXPECT_EQ(dumpOf(entry, 1),
            " TunnelRibEntry 10.0.0.9/32 metric 1 metric2 2 pref 3 pref2 4\n"
            "   tunnelIds #2\n"
            "     type invalidTunnel index 0\n"
            "     type ldpTunnel index 1a\n");
}

}  // namespace
