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
                     SrTunnelTableEntry,
                     Id64,
                     NexthopTunnelL3Info,
                     TiLfaTunnelTableEntry,
                     NameIndex,
                     NexthopType,
                     TunnelEntryPref,
                     SrTeSegmentListTunnelTableEntry,
                     L3IntfTunnelTableEntry,
                     TunnelTableEntry,
                     GreIntfTunnelTableEntry,
                     RsvpTunnelTableEntry,
                     IpsecVtiIntfTunnelTableEntry,
                     EvpnVxlanTunnelEntry,
                     IgpTunnelTableEntryBase,
                     TunnelRibEntry,
                     TunnelRibEntry::TunnelIdCollIndex,
                     ContributionToTunnelRIB,
                     NexthopGroupTunnelTableEntry,
                     BgpLuTunnelTableEntry,
                     TunnelCounterId>();
}

}  // namespace Tunnel::TunnelTable
