// The collection of catalogue rows, each under its own table name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/table/TunnelMount.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/Outline.h"

namespace {

using namespace Tunnel::TunnelTable;

/// Writes down each name that it hears, and whether the collection held it then.
struct Recorder : TunnelTableInfoCollection::NotifieeConst {
  explicit Recorder(Zav::Ptr<TunnelTableInfoCollection const> const& rows) {
    notifierIs(rows);
    isRegisteredNotifieeIs(true);
  }
  void onTableInfo(Zav::String name) override {
    heard.push_back(std::string(name) + (notifier()->tableInfoHas(name) ? "+" : "-"));
  }
  std::vector<std::string> heard;
};

TunnelTableInfo const ldp("ldp", "Tunnel::TunnelTable::LdpTunnelTable");
TunnelTableInfo const sr("sr", "Tunnel::TunnelTable::SrTunnelTable");

TunnelTableInfo movedLdp() {
  TunnelTableInfo row = ldp;
  row.mountPathIs("elsewhere/ldp");
  return row;
}

TEST(TunnelTableInfoCollection, KeepsEachRowUnderItsNameAndTellsOnlyOfChanges) {
  auto const rows = tunnelTableInfoCollectionFactory("catalogue");
  Recorder recorder(rows);
  rows->tableInfoIs(ldp);
  rows->tableInfoIs(ldp);
  rows->tableInfoIs(movedLdp());
  rows->tableInfoIs(sr);
  EXPECT_EQ(rows->tableInfoCount(), 2U);
  EXPECT_EQ(rows->tableInfo("ldp"), movedLdp());

  TunnelTableInfo const none = rows->tableInfoDel("rsvp");
  EXPECT_EQ(none, TunnelTableInfo());
  EXPECT_EQ(none.mountPath(), "tunnel/table/");
  EXPECT_EQ(rows->tableInfo("rsvp"), none);
  EXPECT_EQ(rows->tableInfoDel("ldp"), movedLdp());
  rows->tableInfoNotify("ldp");
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"ldp+", "ldp+", "sr+", "ldp-", "ldp-"}));

  rows->tableInfoIs(ldp);
  recorder.heard.clear();
  rows->tableInfoDelAll();
  rows->tableInfoDelAll();
  EXPECT_EQ(rows->tableInfoCount(), 0U);
  EXPECT_EQ(recorder.heard.size(), 2U);
}

TEST(TunnelTableInfoCollection, ReflectionStoresARowUnderItsOwnName) {
  Zav::ZavType const* const type = Zav::typeNode("Tunnel::TunnelTable::TunnelTableInfoCollection");
  ASSERT_NE(type, nullptr);
  auto const rows = type->construct({Zav::wrap(Zav::Name("catalogue"))});
  auto const name = [](char const* text) { return Zav::wrap(Zav::String(text)); };

  rows->set("tableInfo", name("sr"), Zav::wrap(ldp));
  EXPECT_TRUE(rows->contains("tableInfo", name("ldp")));
  EXPECT_FALSE(rows->contains("tableInfo", name("sr")));
  EXPECT_EQ(rows->count("tableInfo"), 1U);
  EXPECT_EQ(Zav::unwrap<TunnelTableInfo>(rows->get("tableInfo", name("sr"))), TunnelTableInfo());
  EXPECT_THROW(rows->call("tableInfo"), Zav::OpNotSupportedException);
  EXPECT_EQ(rows->get("name")->strRep(), "'catalogue'");

  EXPECT_TRUE(rows->iterator("tableInfo", name("ldp")));
  EXPECT_FALSE(rows->iterator("tableInfo", name("sr")));
  auto each = rows->iterator("tableInfo");
  EXPECT_EQ(each.key()->strRep(), "'ldp'");
  EXPECT_EQ(Zav::unwrap<TunnelTableInfo>(each.value()), ldp);
  EXPECT_FALSE(++each);

  EXPECT_EQ(Zav::unwrap<TunnelTableInfo>(rows->remove("tableInfo", name("ldp"))), ldp);
  EXPECT_EQ(Zav::unwrap<TunnelTableInfo>(rows->remove("tableInfo", name("ldp"))),
            TunnelTableInfo());
  EXPECT_EQ(type->newEntityForDir("other", nullptr)->name(), "other");
}

TEST(Descriptors, OfTheMount) {
  Testing::expectRegistered(
      "Tunnel::TunnelTable::",
      {
          {"TunnelTableMountInfo",
           "(tableInfo writerMountInfo) 1ffff 2a:tableInfo 3a:writerMountInfo"},
          {"TunnelTableInfoCollection",
           "Entity(name) 282ffff" + Testing::entityOutline + " 258M:tableInfo"},
          {"TunnelTableMounter",
           "(pondoMounter) 1ffff 2a:pondoMounter 3f:mountWriter 4f:mountKeyshadow 5f:unmount "
           "6f:cleanup 7F:getMountInfo 8f:writeMountTable 9f:readMountTable"},
          {"TunnelTableInfo",
           "(tableName tableType) 81ffff 2a:tableName 3a:tableType 4s:mountPath"},
      });
  EXPECT_STREQ(Zav::typeNode("Tunnel::TunnelTable::TunnelTableInfoCollection")
                   ->attribute("tableInfo")
                   ->keyAttrName,
               "tableName");
}

}  // namespace
