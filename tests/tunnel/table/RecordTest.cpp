// The bytes of each entry in shared memory.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Size.h>
#include <tunnel/table/TunnelTable.h>

#include "support/Entries.h"
#include "support/Traces.h"

namespace {

using namespace Testing;

Bytes twoVias() { return join({headBytes(), hex("02000000"), viaBytes(1), viaBytes(2)}); }
Bytes twoMplsVias() {
  return join({headBytes(), hex("02000000"), mplsViaBytes(1), mplsViaBytes(2)});
}

template <typename Entry>
Entry intfEntry() {
  auto entry = withVias<Entry>(2);
  entry.tunnelInfoIs(tunnelInfo<decltype(entry.tunnelInfo())>());
  return entry;
}

template <typename Entry>
void expectIgpRecord() {
  auto entry = withVias<Entry>(2);
  entry.igpMetricIs(1);
  entry.igpMetric2Is(2);
  entry.igpPrefIs(3);
  entry.igpPref2Is(4);
  expectRecord(entry, join({twoMplsVias(), hex("01000000 02000000 03000000 04000000")}), 34880);
}

template <typename Entry>
void expectFrrImage() {
  auto entry = withHead<Entry>();
  entry.viaIs(mplsVia(1));
  entry.bypassViaIs(mplsVia(2));
  entry.isPrimaryViaUsableIs(true);
  EXPECT_EQ(imageOf(entry),
            join({headBytes(), mplsViaBytes(1), mplsViaBytes(2), hex("01 000000")}));
}

StaticTunnelTableEntry staticEntry() {
  auto entry = withVias<StaticTunnelTableEntry>(2);
  entry.backupViaIs(1, mplsVia(3));
  entry.setName("abc");
  return entry;
}

TEST(Record, OfBgpEntries) {
  auto push = withVias<BgpLuPushTunnelTableEntry>(2);
  push.labelsIs(labels());
  expectRecord(push, join({twoVias(), labelsBytes()}), 14424);

  auto entry = withVias<BgpLuTunnelTableEntry>(2);
  entry.labelsIs(labels());
  entry.contributionIs(contributing);
  entry.bgpMetricIs(2);
  entry.bgpMetric2Is(3);
  entry.bgpPrefIs(4);
  entry.bgpPref2Is(5);
  entry.bgpLinkBwIs(1.5F);
  Bytes const attributes = hex("01000000 02000000 03000000 04000000 05000000 0000c03f");
  expectRecord(entry, join({twoVias(), labelsBytes(), attributes}), 14448);
}

TEST(Record, OfInterfaceEntries) {
  expectRecord(intfEntry<GreIntfTunnelTableEntry>(), join({twoVias(), greInfoBytes()}), 14448);
  expectRecord(intfEntry<IpsecGreIntfTunnelTableEntry>(),
               join({twoVias(), ipsecGreInfoBytes()}),
               14452);
  expectRecord(intfEntry<IpsecVtiIntfTunnelTableEntry>(),
               join({twoVias(), ipsecVtiInfoBytes()}),
               14432);
}

TEST(Record, OfIgpAndSrTeEntries) {
  expectIgpRecord<IgpTunnelTableEntryBase>();
  expectIgpRecord<LdpTunnelTableEntry>();
  expectIgpRecord<SrTunnelTableEntry>();
  expectRecord(withVias<SrTeSegmentListTunnelTableEntry>(2), twoMplsVias(), 34864);
}

TEST(Record, OfAStaticEntryWithAHole) {
  Bytes const hole = join({zeros(20), hex("ffffffff00000000"), zeros(40)});
  expectRecord(
      staticEntry(),
      join({twoMplsVias(), hex("02000000"), hole, mplsViaBytes(3), hex("03000000 616263")}),
      69816);
}

TEST(Record, OfARibEntry) {
  TunnelRibEntry entry(IpGenPrefix("10.0.0.9/32"));
  entry.metricIs(1);
  entry.metric2Is(2);
  entry.prefIs(3);
  entry.pref2Is(4);
  entry.entryPrefIs(5);
  entry.addTunnelId(idOf(ldpTunnel, 6));
  Bytes const numbers = hex("01000000 02000000 03000000 04000000 05 000000");
  expectRecord(entry, join({tepBytes(), numbers, hex("01000000 0600000000300000")}), 4144);
}

TEST(Record, OfAnEntryWithoutArraysIsItsImage) {
  expectFrrImage<RsvpTunnelTableEntry>();
  expectFrrImage<TiLfaTunnelTableEntry>();

  auto group = withHead<NexthopGroupTunnelTableEntry>();
  group.nhgIdIs(7);
  EXPECT_EQ(imageOf(group), join({headBytes(), hex("07000000")}));

  EvpnVxlanTunnelEntry evpn(idOf(evpnVxlanTunnel, 1));
  evpn.macIs(Tivor::EthAddr("00:00:5e:00:53:01"));
  evpn.vlanIdIs(10);
  evpn.vniIs(11);
  evpn.vtepAddrIs(address(1));
  EXPECT_EQ(imageOf(evpn),
            join({hex("0100000000600000 00005e005301 0000 0a000000 0b000000"), addressBytes(1)}));
}

TEST(Record, WithEveryArrayFullIsTheImageInMemory) {
  auto entry = withVias<StaticTunnelTableEntry>(512);
  entry.backupViaIs(511, mplsVia(1));
  entry.nameIs(127, 'x');
  expectRecord(entry, imageOf(entry), 69816);
}

TEST(Record, PaddingIsWrittenAsZeroAndAFlagAsOneWhateverMemoryHolds) {
  auto entry = intfEntry<GreIntfTunnelTableEntry>();
  constexpr std::size_t info = sizeof entry - 64;
  for (std::size_t const offset :
       {std::size_t{41}, std::size_t{43}, info + 42, info + 43, info + 47}) {
    reinterpret_cast<U8*>(&entry)[offset] = 2;
  }
  EXPECT_EQ(entry, intfEntry<GreIntfTunnelTableEntry>());
  EXPECT_EQ(entry.hash(), intfEntry<GreIntfTunnelTableEntry>().hash());
  EXPECT_EQ(recordOf(entry), join({twoVias(), greInfoBytes()}));
}

TEST(Record, ACountAboveItsCapacityIsRefusedEvenWithRoomForIt) {
  struct {
    std::size_t offset;
    U32 count;
    char const* error;
  } const cases[] = {
      {44, 513, "PodArray::set expected size <= 512, instead got 513."},
      {44, 0xFFFFFFFF, "PodArray::set expected size <= 512, instead got 4294967295."},
      {184, 513, "PodArray::set expected size <= 512, instead got 513."},
      {324, 129, "PodArray::set expected size <= 128, instead got 129."},
  };
  for (auto const& each : cases) {
    Bytes record = recordOf(staticEntry());
    record.resize(200'000);
    std::memcpy(&record[each.offset], &each.count, sizeof each.count);
    StaticTunnelTableEntry entry;
    entry.setName("kept");
    EXPECT_EQ(entry.deserializeLen(record.data(), 200'000), 0U);
    auto const error =
        errorOf<Bravik::InvalidSizeException>([&] { entry.deserialize(record.data(), 200'000); });
    EXPECT_TRUE(error.starts_with(each.error)) << error;
    EXPECT_EQ(entry.getName(), "kept");
  }
}

TEST(Record, TracesItsRoutineAndEntryType) {
  auto const roundTrip = [](auto entry) {
    Bytes const record = recordOf(entry);
    entry.deserialize(record.data(), static_cast<U32>(record.size()));
  };
  TraceCapture capture("TunnelTable", 9);
  roundTrip(LdpTunnelTableEntry());
  roundTrip(StaticTunnelTableEntry());
  roundTrip(TunnelRibEntry());
  EXPECT_EQ(capture.take(),
            (std::vector<std::string>{
                "TunnelTable TunnelTable:57 serializeTableEntrySingleViaColl void "
                "serializeTableEntrySingleViaColl(Zav::VoidPtr, const T*) [with T = "
                "Tunnel::TunnelTable::LdpTunnelTableEntry; Zav::VoidPtr = void*]",
                "TunnelTable TunnelTable:86 deserializeTableEntrySingleViaColl void "
                "deserializeTableEntrySingleViaColl(T*, Zav::VoidPtrConst) [with T = "
                "Tunnel::TunnelTable::LdpTunnelTableEntry; Zav::VoidPtrConst = const void*]",
                "TunnelTable TunnelTable:133 serializeTableEntryWithNameAndBackupViaColl void "
                "serializeTableEntryWithNameAndBackupViaColl(Zav::VoidPtr, const T*) [with T = "
                "Tunnel::TunnelTable::StaticTunnelTableEntry; Zav::VoidPtr = void*]",
                "TunnelTable TunnelTable:167 deserializeTableEntryWithNameAndBackupViaColl void "
                "deserializeTableEntryWithNameAndBackupViaColl(T*, Zav::VoidPtrConst) [with T = "
                "Tunnel::TunnelTable::StaticTunnelTableEntry; Zav::VoidPtrConst = const void*]"}));

  Zav::traceEnabledIs("TunnelTable", 9, false);
  roundTrip(LdpTunnelTableEntry());
  EXPECT_TRUE(capture.take().empty());
}

}  // namespace
