#include <array>

#include <tunnel/LoadOrder.h>
#include <tunnel/table/TunnelMount.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {
namespace {

struct CatalogueRow {
  char const* tableName;
  char const* tableType;
};

// By identifier, from 1. The type names are whole, so that a search finds them.
constexpr std::array<CatalogueRow, 13> catalogue{{
    {"bgpLu", "Tunnel::TunnelTable::BgpLuTunnelTable"},
    {"bgpLuPush", "Tunnel::TunnelTable::BgpLuPushTunnelTable"},
    {"ldp", "Tunnel::TunnelTable::LdpTunnelTable"},
    {"rsvp", "Tunnel::TunnelTable::RsvpTunnelTable"},
    {"sr", "Tunnel::TunnelTable::SrTunnelTable"},
    {"static", "Tunnel::TunnelTable::StaticTunnelTable"},
    {"nexthopGroup", "Tunnel::TunnelTable::NexthopGroupTunnelTable"},
    {"srTeSegmentList", "Tunnel::TunnelTable::SrTeSegmentListTunnelTable"},
    {"greTunnelInterface", "Tunnel::TunnelTable::GreIntfTunnelTable"},
    {"ipsecVtiTunnelInterface", "Tunnel::TunnelTable::IpsecVtiIntfTunnelTable"},
    {"ipsecGreTunnelInterface", "Tunnel::TunnelTable::IpsecGreIntfTunnelTable"},
    {"evpnVxlan", "Tunnel::TunnelTable::EvpnVxlanTunnelTable"},
    {"tiLfa", "Tunnel::TunnelTable::TiLfaTunnelTable"},
}};

constexpr U32 writerStartRows = 1024;

Zav::Ptr<TunnelTableBase> asTable(Zav::Ptr<Zav::Entity> const& entity) {
  return dynamic_cast<TunnelTableBase*>(entity.get());
}

}  // namespace

TunnelTableMountInfo TunnelTableMounter::getMountInfo(TunnelTableIdentifier tableId) {
  if (tableId == invalidTunnelTable) {
    Zav::throwRangeException("Must give a valid TunnelTableIdentifier.");
  }
  if (tableId > catalogue.size()) return {};
  ZavPondo::MountInfo writer(ZavPondo::writer);
  writer.collectionInfoIs({"entry", writerStartRows});
  CatalogueRow const& row = catalogue[tableId - 1];
  return {TunnelTableInfo(row.tableName, row.tableType), writer};
}

Zav::Ptr<TunnelTableBase> TunnelTableMounter::writeMountTable(
    TunnelTableInfo const& tableInfo, ZavPondo::MountInfo const& mountInfo) const {
  return asTable(pondoMounter_.doMount(tableInfo.mountPath(), tableInfo.tableType(), mountInfo));
}

Zav::Ptr<TunnelTableBase const> TunnelTableMounter::readMountTable(
    TunnelTableInfo const& tableInfo) const {
  ZavPondo::MountInfo const keyShadow(ZavPondo::keyShadow);
  return asTable(pondoMounter_.doMount(tableInfo.mountPath(), tableInfo.tableType(), keyShadow));
}

Zav::Ptr<TunnelTableBase> TunnelTableMounter::mountWriter(TunnelTableIdentifier tableId) const {
  TunnelTableMountInfo const info = getMountInfo(tableId);
  return writeMountTable(info.tableInfo(), info.writerMountInfo());
}

Zav::Ptr<TunnelTableBase const> TunnelTableMounter::mountKeyshadow(
    TunnelTableIdentifier tableId) const {
  return readMountTable(getMountInfo(tableId).tableInfo());
}

void TunnelTableMounter::unmount(TunnelTableIdentifier tableId) const {
  pondoMounter_.doUnmount(getMountInfo(tableId).tableInfo().mountPath());
}

void TunnelTableMounter::cleanup(TunnelTableIdentifier tableId) const {
  pondoMounter_.cleanup(getMountInfo(tableId).tableInfo().mountPath());
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::TunnelTableMountInfo);
ZAV_DEFINE(Tunnel::TunnelTable::TunnelTableMounter);

[[gnu::constructor(Tunnel::LoadOrder::tunnelMount)]] static void registerTunnelMount() {
  using namespace Tunnel::TunnelTable;
  Zav::registerTypes<TunnelTableMountInfo,
                     TunnelTableInfoCollection,
                     TunnelTableMounter,
                     TunnelTableInfo>();
}
