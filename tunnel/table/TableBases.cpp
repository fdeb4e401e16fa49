/*
 * Tells which tunnel types contribute to the tunnel RIB, and maps layer-3 interface ids to tunnel
 * ids and back.
 */
#include <tunnel/table/TableBases.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

bool contributeToTunnelRib(TunnelType type) {
  switch (type) {
    case bgpLuTunnel:
    case ldpTunnel:
    case staticTunnel:
    case srTunnel:
    case nexthopGroupTunnel:
      return true;
    default:
      return false;
  }
}

L3IntfTunnelTableBase::L3IntfTunnelTableBase(Zav::Name const& name) : TunnelTableBase(name) {
  // Set here because SharedTunnelTable leaves the type alone for tables with this base.
  tableTypeIs(staticInterfaceTunnel);
}

TunnelId L3IntfTunnelTableBase::newTunnelId(Tivor::IntfId intfId) const {
  // The mask keeps the index in the range that tunnelIntfId accepts: port 0x10005 gives index 5.
  U64 const index = Tivor::TunnelIntfId::port(intfId) & 0xFFFF;
  return TunnelId(TunnelId::convertToTunnelValue(staticInterfaceTunnel, index));
}

Tivor::IntfId L3IntfTunnelTableBase::tunnelIntfId(TunnelId const& tunnelId) {
  if (tunnelId.tunnelType() != staticInterfaceTunnel) {
    Zav::throwRangeException("tunnelId.tunnelType() == staticInterfaceTunnel_");
  }
  // Index 0xFFFF passes and 0x10000 throws, so the cast below loses no bits.
  if (tunnelId.tunnelIndex() > 0xFFFF) {
    Zav::throwRangeException("tunnelId.tunnelIndex() <= Zav::maxU16()");
  }
  return Tivor::TunnelIntfId::portToIntfId(static_cast<U32>(tunnelId.tunnelIndex()));
}

Zav::Ptr<L3IntfTunnelTableBase> l3IntfTunnelTableBaseFactory(Zav::Name const& name) {
  return Zav::allocate<L3IntfTunnelTableBase>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::TunnelTableBase);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::L3IntfTunnelTableBase);
