// The two nexthop tunnel tables, whose rows lie in process memory.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/table/TunnelTable.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/RawRecorder.h"

namespace {

using Testing::RawRecorder;
using namespace Tunnel::TunnelTable;

TunnelId tunnel(U64 index) {
  return TunnelId(TunnelId::convertToTunnelValue(nexthopTunnel, index));
}

NexthopTunnelL3Info l3Info(U32 ttl) {
  NexthopTunnelL3Info info;
  return NexthopTunnelL3Info(gre,
                             ttl,
                             Tivor::IpGenAddr("10.0.0.1"),
                             Tivor::IpGenAddr("10.0.0.2"),
                             info.mplsLabelStack(),
                             info.greKeyType(),
                             Tivor::IntfId("Ethernet1"),
                             Tivor::IntfId("Ethernet2"),
                             info.macAddr(),
                             TunnelCounterId(TunnelCounterId::convertToTunnelValue(1, 2)));
}

/// Writes down what it hears, at every level of the tables.
template <typename Table>
struct Recorder : Table::NotifieeConst {
  explicit Recorder(Zav::Ptr<Table const> const& table) {
    this->notifierIs(table);
    this->isRegisteredNotifieeIs(true);
  }
  void onTableType() override { heard.emplace_back("tableType"); }
  void onTunnelTableId() override { heard.emplace_back("tunnelTableId"); }
  void onEntry(TunnelId const& key) override {
    heard.push_back("entry " + std::to_string(key.tunnelIndex()));
  }
  std::vector<std::string> heard;
};

TEST(NexthopTunnelTable, StoresRecordsAndTellsOnlyOfChanges) {
  auto const table = nexthopTunnelTableFactory("nexthop");
  struct Listener : Recorder<NexthopTunnelTable> {
    using Recorder::Recorder;
    void onNextAvailableIndex() override { heard.emplace_back("nextAvailableIndex"); }
  } listener(table);

  table->entryIs(tunnel(1), l3Info(64));
  table->entryIs(tunnel(1), l3Info(64));
  table->entryIs(tunnel(1), l3Info(63));
  EXPECT_EQ(table->entry(tunnel(1)), l3Info(63));

  NexthopTunnelL3Info const absent = table->entryDel(tunnel(2));
  EXPECT_TRUE(!absent);
  EXPECT_EQ(absent.groupType(), invalid);
  EXPECT_EQ(absent.mplsLabelStack(), Tivor::MplsLabelOperation());
  EXPECT_TRUE(!table->entry(tunnel(2)));
  EXPECT_EQ(table->entryDel(tunnel(1)), l3Info(63));

  EXPECT_EQ(table->nextAvailableIndex(), 0U);
  table->nextAvailableIndexIs(0);
  table->nextAvailableIndexIs(5);
  EXPECT_EQ(table->nextAvailableIndex(), 5U);
  EXPECT_EQ(listener.heard,
            (std::vector<std::string>{"entry 1", "entry 1", "entry 1", "nextAvailableIndex"}));
}

TEST(NexthopTunnelTables, HaveNoIdentityUntilTheirUsersGiveThemOne) {
  auto const table = nexthopHwTunnelTableFactory("hw");
  Recorder<NexthopHwTunnelTable> recorder(table);
  EXPECT_EQ(table->tableType(), invalidTunnel);
  EXPECT_EQ(table->tunnelTableId(), invalidTunnelTable);
  EXPECT_FALSE(table->contributeToTunnelRib());
  table->tunnelTableIdIs(ldpTunnelTable);
  table->tunnelTableIdIs(ldpTunnelTable);
  table->tableTypeIs(nexthopGroupTunnel);
  EXPECT_EQ(table->tunnelTableId(), ldpTunnelTable);
  EXPECT_TRUE(table->contributeToTunnelRib());
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"tunnelTableId", "tableType"}));

  struct BaseListener : TunnelTableBase::NotifieeConst {
    void onTableType() override { ++heard; }
    int heard = 0;
  } base;
  base.notifierIs(table);
  base.isRegisteredNotifieeIs(true);
  table->entryIs(tunnel(1), NexthopTunnelL2Info());
  table->tableTypeIs(ldpTunnel);
  EXPECT_EQ(base.heard, 1);
}

TEST(NexthopHwTunnelTable, StoresRecordsWholeAndTunnelsByHardwareKey) {
  auto const table = nexthopHwTunnelTableFactory("hw");
  struct Listener : Recorder<NexthopHwTunnelTable> {
    using Recorder::Recorder;
    void onHwKeyToTunnelId(HwTunnelKey const& key) override {
      heard.push_back("hwKey " + std::to_string(key.index()));
    }
  } listener(table);

  NexthopTunnelL2Info info(10,
                           Tivor::IntfId("Ethernet1"),
                           Tivor::EthAddr(),
                           Tivor::IpGenPrefix("10.0.0.0/24"),
                           Tivor::IpGenAddr("10.0.0.1"),
                           Tivor::IntfId("Ethernet2"),
                           TunnelCounterId(3));
  table->entryIs(tunnel(1), info);
  table->entryIs(tunnel(1), info);
  info.packetsIs(100);
  table->entryIs(tunnel(1), info);
  EXPECT_EQ(table->entry(tunnel(1)).packets(), 100U);
  EXPECT_TRUE(!table->entryDel(tunnel(2)));

  HwTunnelKey const key(7, Brel::ChipId(0));
  EXPECT_EQ(table->hwKeyToTunnelId(key), TunnelId());
  table->hwKeyToTunnelIdIs(key, tunnel(1));
  table->hwKeyToTunnelIdIs(key, tunnel(1));
  EXPECT_EQ(table->hwKeyToTunnelIdDel(HwTunnelKey(8, Brel::ChipId(0))), TunnelId());
  EXPECT_EQ(table->hwKeyToTunnelIdDel(key), tunnel(1));
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"entry 1", "entry 1", "hwKey 7", "hwKey 7"}));

  for (U64 index = 1; index <= 3; ++index) {
    table->entryIs(tunnel(index), info);
    table->hwKeyToTunnelIdIs(HwTunnelKey(index, Brel::ChipId(1)), tunnel(index));
  }
  listener.heard.clear();
  table->entryDelAll();
  table->hwKeyToTunnelIdDelAll();
  std::ranges::sort(listener.heard);
  EXPECT_EQ(
      listener.heard,
      (std::vector<std::string>{"entry 1", "entry 2", "entry 3", "hwKey 1", "hwKey 2", "hwKey 3"}));
  EXPECT_EQ(table->entryCount() + table->hwKeyToTunnelIdCount(), 0U);
}

TEST(NexthopHwTunnelTable, FindsTheTunnelOfAHardwareCounterOnAChip) {
  auto const table = nexthopHwTunnelTableFactory("hw");
  table->hwKeyToTunnelIdIs(HwTunnelKey(5, Brel::ChipId(0)), tunnel(50));
  table->hwKeyToTunnelIdIs(HwTunnelKey(5, Brel::ChipId(2)), tunnel(52));
  table->hwKeyToTunnelIdIs(HwTunnelKey(5, Brel::ChipId()), tunnel(99));
  table->hwKeyToTunnelIdIs(HwTunnelKey(6, Brel::ChipId(0)), TunnelId());
  struct Case {
    U64 counterIndex;
    Brel::ChipId chip;
    TunnelId expected;
  };
  std::vector<Case> const cases{
      {5, Brel::ChipId(0), tunnel(50)},
      {5, Brel::ChipId(2), tunnel(52)},
      {5, Brel::ChipId(1), TunnelId()},
      {5, Brel::ChipId(), TunnelId()},  // no chip, whatever the table holds
      {6, Brel::ChipId(0), TunnelId()},
      {7, Brel::ChipId(0), TunnelId()},
  };
  for (Case const& each : cases) {
    EXPECT_EQ(table->tunnelIdFromPlatformKey(each.counterIndex, each.chip), each.expected)
        << each.counterIndex << " on " << Zav::valueToStrep(each.chip);
  }
  EXPECT_EQ(table->hwKeyToTunnelIdCount(), 4U);
}

TEST(NexthopTunnelTables, ReflectionReachesRowsKeysAndTheLookup) {
  Zav::ZavType const* const type = Zav::typeNode("Tunnel::TunnelTable::NexthopHwTunnelTable");
  ASSERT_NE(type, nullptr);
  auto const table = Zav::wrap(type->newEntityForDir("hw", nullptr));
  RawRecorder raw;
  auto const forwarder = type->genericIfNotifiee(&raw);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(Zav::unwrap<Zav::Ptr<Zav::Entity>>(table));
  observer->isRegisteredNotifieeIs(true);

  auto const key = [](U64 index) { return Zav::wrap(HwTunnelKey(index, Brel::ChipId(1))); };
  table->set("hwKeyToTunnelId", key(4), Zav::wrap(tunnel(4)));
  table->set("hwKeyToTunnelId", key(5), Zav::wrap(tunnel(5)));
  EXPECT_EQ(Zav::unwrap<TunnelId>(table->get("hwKeyToTunnelId", key(6))), TunnelId());
  EXPECT_EQ(table->count("hwKeyToTunnelId"), 2U);
  EXPECT_TRUE(table->contains("hwKeyToTunnelId", key(5)));
  EXPECT_EQ(Zav::unwrap<TunnelId>(table->call("tunnelIdFromPlatformKey",
                                              {Zav::wrap(U64{4}), Zav::wrap(Brel::ChipId(1))})),
            tunnel(4));
  std::map<U64, TunnelId> walked;
  for (auto member = table->iterator("hwKeyToTunnelId"); member; ++member) {
    walked[Zav::unwrap<HwTunnelKey>(member.key()).index()] = Zav::unwrap<TunnelId>(member.value());
  }
  EXPECT_EQ(walked, (std::map<U64, TunnelId>{{4, tunnel(4)}, {5, tunnel(5)}}));
  EXPECT_FALSE(table->iterator("hwKeyToTunnelId", key(6)));
  EXPECT_EQ(Zav::unwrap<TunnelId>(table->remove("hwKeyToTunnelId", key(4))), tunnel(4));

  NexthopTunnelL2Info info;
  info.bytesIs(9);
  table->set("entry", Zav::wrap(tunnel(1)), Zav::wrap(info));
  EXPECT_EQ(Zav::unwrap<NexthopTunnelL2Info>(table->get("entry", Zav::wrap(tunnel(1)))), info);
  EXPECT_EQ(table->iterator("entry").key()->strRep(), Zav::valueToStrep(tunnel(1)));
  table->set("tableType", Zav::wrap(srTunnel));

  std::string const hwKey4 = std::string(key(4)->strRep());
  std::string const hwKey5 = std::string(key(5)->strRep());
  std::string const tunnel1 = std::string(Zav::valueToStrep(tunnel(1)));
  EXPECT_EQ(raw.heard,
            (std::vector<std::string>{"387 " + hwKey4,
                                      "387 " + hwKey5,
                                      "387 " + hwKey4,
                                      "386 " + tunnel1,
                                      "258"}));

  auto const plain = Zav::wrap(Zav::typeNode("Tunnel::TunnelTable::NexthopTunnelTable")
                                   ->newEntityForDir("nexthop", nullptr));
  plain->set("nextAvailableIndex", Zav::wrap(U32{12}));
  EXPECT_EQ(Zav::unwrap<U32>(plain->get("nextAvailableIndex")), 12U);
  EXPECT_THROW(plain->remove("nextAvailableIndex", {}), Zav::OpNotSupportedException);
}

}  // namespace
