#include <tunnel/LoadOrder.h>
#include <tunnel/table/TunnelTable.h>

namespace Tunnel::TunnelTable {

[[gnu::constructor(LoadOrder::tunnelTable)]] static void registerTunnelTable() {
  Zav::registerTypes<ViaIndex,
                     FrrTunnelTableEntry,
                     BgpLuPushTunnelTableEntry,
                     IpsecGreIntfTunnelTableEntry,
                     LdpTunnelTableEntry,
                     StaticTunnelTableEntry,
                     NextHopIndex,
                     NexthopTunnelL2Info,
                     SrTunnelTable,
                     RsvpTunnelTable,
                     BgpLuTunnelTable,
                     EvpnVxlanTunnelTable,
                     SrTunnelTableEntry,
                     GreIntfTunnelTable,
                     IpsecVtiIntfTunnelTable,
                     Id64,
                     NexthopTunnelL3Info,
                     TiLfaTunnelTableEntry,
                     TunnelTableBase,
                     NameIndex,
                     NexthopType,
                     StaticTunnelTable,
                     TunnelEntryPref,
                     LdpTunnelTable,
                     SrTeSegmentListTunnelTableEntry,
                     NexthopGroupTunnelTable,
                     L3IntfTunnelTableEntry,
                     L3IntfTunnelTableBase,
                     TunnelTableEntry,
                     GreIntfTunnelTableEntry,
                     SrTeSegmentListTunnelTable,
                     RsvpTunnelTableEntry,
                     BgpLuPushTunnelTable,
                     TiLfaTunnelTable,
                     IpsecVtiIntfTunnelTableEntry,
                     TunnelRib,
                     EvpnVxlanTunnelEntry,
                     IgpTunnelTableEntryBase,
                     TunnelRibEntry,
                     TunnelRibEntry::TunnelIdCollIndex,
                     ContributionToTunnelRIB,
                     NexthopGroupTunnelTableEntry,
                     IpsecGreIntfTunnelTable,
                     BgpLuTunnelTableEntry,
                     TunnelCounterId>();
}

}  // namespace Tunnel::TunnelTable
