// The four tables of endpoint records: sets of records, each member with a flag.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/basic/TunnelBasicTypes.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/RawRecorder.h"

namespace {

using Testing::RawRecorder;
using namespace Tunnel;

// Leads from a table type to its factory, since the factories are free functions with different
// names. The primary template has no body, so a table without a specialization fails to compile.
template <typename Table>
struct Kind;
template <>
struct Kind<L3TunnelInfoTable> {
  static constexpr auto factory = &l3TunnelInfoTableFactory;
};
template <>
struct Kind<GreTunnelInfoTable> {
  static constexpr auto factory = &greTunnelInfoTableFactory;
};
template <>
struct Kind<IpsecGreTunnelInfoTable> {
  static constexpr auto factory = &ipsecGreTunnelInfoTableFactory;
};
template <>
struct Kind<IpsecVtiTunnelInfoTable> {
  static constexpr auto factory = &ipsecVtiTunnelInfoTableFactory;
};

/// The TTLs of the records that it hears of, in order.
template <typename Table>
struct Recorder : Table::NotifieeConst {
  // The base depends on the template parameter, so its members are found just through this->.
  // Whatever happened in the table before registration goes unheard.
  explicit Recorder(Zav::Ptr<Table const> const& table) {
    this->notifierIs(table);
    this->isRegisteredNotifieeIs(true);
  }
  // Insertion, change and removal arrive through this one call, with nothing but the key. A test
  // must tell them apart by their position in the list.
  void onEntry(typename Table::Entries::Key const& info) override { heard.push_back(info.ttl()); }
  std::vector<int> heard;
};

template <typename Table>
class TunnelInfoTables : public testing::Test {
 protected:
  using Info = typename Table::Entries::Key;

  // Records made here differ in their TTL alone, which makes it both the key of the record and its
  // label in the recorder.
  static Info withTtl(U8 ttl) {
    Info info;
    info.ttlIs(ttl);
    return info;
  }

  // Must stay ahead of the recorder, whose initializer uses it; members are initialized in order
  // of declaration.
  Zav::Ptr<Table> table = Kind<Table>::factory("infos");
  Recorder<Table> recorder{table};
};

using Tables = testing::Types<L3TunnelInfoTable, GreTunnelInfoTable, IpsecGreTunnelInfoTable,
                              IpsecVtiTunnelInfoTable>;
// Runs each typed test below once for each of the four tables.
TYPED_TEST_SUITE(TunnelInfoTables, Tables);

TYPED_TEST(TunnelInfoTables, KeepAFlagPerRecordAndTellOnlyOfChanges) {
  auto& infos = *this->table;
  auto const one = this->withTtl(1);
  // An absent record reads as false, the same as a member whose flag is false; entryHas tells the
  // two apart.
  EXPECT_FALSE(infos.entry(one));

  infos.entryIs(one, true);
  // Setting the flag to the value it already has notifies nobody.
  infos.entryIs(one, true);
  EXPECT_TRUE(infos.entry(one));
  infos.entryIs(one, false);
  EXPECT_FALSE(infos.entry(one));
  EXPECT_TRUE(infos.entryHas(one));

  auto const two = this->withTtl(2);
  // Inserting with false is a change too, because the record becomes a member.
  infos.entryIs(two, false);
  EXPECT_TRUE(infos.entryHas(two));
  EXPECT_EQ(infos.entryCount(), 2U);

  // The result is the flag that the record had, not whether it was there: absent gives false, two
  // gives true, and one gives false although it is removed.
  EXPECT_FALSE(infos.entryDel(this->withTtl(3)));
  infos.entryIs(two, true);
  EXPECT_TRUE(infos.entryDel(two));
  EXPECT_FALSE(infos.entryDel(one));
  EXPECT_EQ(infos.entryCount(), 0U);
  // Record 1 is inserted and cleared; 2 is inserted, set and removed; then 1 is removed. The
  // repeated insert and the failed removal leave no trace.
  EXPECT_EQ(this->recorder.heard, (std::vector<int>{1, 1, 2, 2, 2, 1}));
}

TYPED_TEST(TunnelInfoTables, RemoveAllOneByOne) {
  auto& infos = *this->table;
  infos.entryDelAll();
  for (U8 ttl = 1; ttl <= 3; ++ttl) infos.entryIs(this->withTtl(ttl), ttl != 2);
  // Forgets the three insertions, so what remains is heard from the removal.
  this->recorder.heard.clear();
  infos.entryDelAll();
  // The order of removal is left open, so the list is sorted before the comparison.
  std::ranges::sort(this->recorder.heard);
  EXPECT_EQ(this->recorder.heard, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(infos.entryCount(), 0U);
}

TEST(TunnelInfoTable, TellsRecordsApartByEveryStoredFieldAndOnlyThose) {
  auto const gre = greTunnelInfoTableFactory("gre");
  GreTunnelInfo info;
  // The table keeps its own copy of the key: changing the same object afterwards and inserting it
  // again gives a second member.
  info.iKeyIs(7);
  gre->entryIs(info, true);
  info.iKeyIs(8);
  gre->entryIs(info, true);
  EXPECT_EQ(gre->entryCount(), 2U);

  auto const l3 = l3TunnelInfoTableFactory("l3");
  L3TunnelInfo byTos;
  // tos and dscp share one stored field, so 46 set through either makes the same record.
  byTos.tosIs(46);
  L3TunnelInfo byDscp;
  byDscp.dscpIs(46);
  l3->entryIs(byTos, true);
  l3->entryIs(byDscp, true);
  EXPECT_EQ(l3->entryCount(), 1U);

  auto const vti = ipsecVtiTunnelInfoTableFactory("vti");
  IpsecVtiTunnelInfo protectedInfo;
  vti->entryIs(protectedInfo, true);
  protectedInfo.ipsecTableIndexIs(1);
  EXPECT_FALSE(vti->entryHas(protectedInfo));
}

TEST(TunnelInfoTable, ReflectionReachesTheSetByName) {
  Zav::ZavType const* const type = Zav::typeNode("Tunnel::IpsecGreTunnelInfoTable");
  ASSERT_NE(type, nullptr);
  auto const table = type->construct({Zav::wrap(Zav::Name("ipsecGre"))});
  RawRecorder raw;
  // The recorder gets keys as generic handles and needs to be told how to put them into words.
  raw.keyText = [](Zav::GenericIf const& key) {
    return "ttl " + std::string(key.get("ttl")->strRep());
  };
  // The forwarder passes notifications on to raw. The observer below is a bare pointer taken from
  // it, so the forwarder has to stay in scope while the table is in use.
  auto const forwarder = type->genericIfNotifiee(&raw);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(Zav::unwrap<Zav::Ptr<Zav::Entity>>(table));
  observer->isRegisteredNotifieeIs(true);

  auto const record = [](U8 ttl) {
    IpsecGreTunnelInfo info;
    info.ttlIs(ttl);
    return Zav::wrap(info);
  };
  table->set("entry", record(1), Zav::wrap(true));
  table->set("entry", record(2), Zav::wrap(false));
  table->set("entry", record(2), Zav::wrap(false));
  EXPECT_EQ(table->count("entry"), 2U);
  EXPECT_TRUE(table->contains("entry", record(2)));
  EXPECT_FALSE(Zav::unwrap<bool>(table->get("entry", record(2))));
  EXPECT_FALSE(Zav::unwrap<bool>(table->get("entry", record(3))));

  std::map<int, bool> walked;
  for (auto member = table->iterator("entry"); member; ++member) {
    walked[Zav::unwrap<IpsecGreTunnelInfo>(member.key()).ttl()] = Zav::unwrap<bool>(member.value());
  }
  EXPECT_EQ(walked, (std::map<int, bool>{{1, true}, {2, false}}));
  EXPECT_FALSE(table->iterator("entry", record(3)));

  EXPECT_TRUE(Zav::unwrap<bool>(table->remove("entry", record(1))));
  EXPECT_FALSE(Zav::unwrap<bool>(table->remove("entry", record(1))));
  // 258 is the number of the entry attribute in the type's description. The heard events are two
  // insertions and one removal; the repeated set and the second removal change nothing.
  EXPECT_EQ(raw.heard, (std::vector<std::string>{"258 ttl 1", "258 ttl 2", "258 ttl 1"}));
}

}  // namespace
