/*
 * Looks up tunnels by hardware counter and chip, and allocates the two nexthop tables for owners
 * that hold them by pointer.
 */
#include <tunnel/table/NexthopTables.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

TunnelId NexthopHwTunnelTable::tunnelIdFromPlatformKey(U64 const& counterIndex,
                                                       Brel::ChipId chipId) const {
  // This test precedes the lookup, so a row stored under the null chip is reachable through
  // hwKeyToTunnelId only.
  if (chipId == Brel::ChipId()) return {};
  return hwKeyToTunnelId(HwTunnelKey(counterIndex, chipId));
}

Zav::Ptr<NexthopTunnelTable> nexthopTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<NexthopTunnelTable>(name);
}

Zav::Ptr<NexthopHwTunnelTable> nexthopHwTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<NexthopHwTunnelTable>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::NexthopTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::NexthopHwTunnelTable);
