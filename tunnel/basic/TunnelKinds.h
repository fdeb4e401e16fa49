#pragma once

#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// The kind of a tunnel, which is also the source that produces it. It takes four bits of a
/// `TunnelId`; 13 and 14 are free.
enum TunnelType : U32 {
  invalidTunnel = 0,
  bgpLuPushTunnel = 1,
  bgpLuTunnel = 2,
  ldpTunnel = 3,
  nexthopTunnel = 4,
  staticTunnel = 5,
  evpnVxlanTunnel = 6,
  srTunnel = 7,
  srTeSegmentListTunnel = 8,
  staticInterfaceTunnel = 9,
  rsvpTunnel = 10,
  nexthopGroupTunnel = 11,
  tiLfaTunnel = 12,
  maxTunnelType = 15,
};
ZAV_ENUM(TunnelType, invalidTunnel, bgpLuPushTunnel, bgpLuTunnel, ldpTunnel, nexthopTunnel,
         staticTunnel, evpnVxlanTunnel, srTunnel, srTeSegmentListTunnel, staticInterfaceTunnel,
         rsvpTunnel, nexthopGroupTunnel, tiLfaTunnel, maxTunnelType);

/// What a tunnel puts around the packets that it carries.
enum TunnelTransportType : U32 { unknownTunnel = 0, mplsTunnel = 1, ipTunnel = 2 };
ZAV_ENUM(TunnelTransportType, unknownTunnel, mplsTunnel, ipTunnel);

/// One of the shared-memory tunnel tables. The numbers are not those of `TunnelType`.
enum TunnelTableIdentifier : U32 {
  invalidTunnelTable = 0,
  bgpLuTunnelTable = 1,
  bgpLuPushTunnelTable = 2,
  ldpTunnelTable = 3,
  rsvpTunnelTable = 4,
  srTunnelTable = 5,
  staticTunnelTable = 6,
  nexthopGroupTunnelTable = 7,
  srTeSegmentListTunnelTable = 8,
  greTunnelInterfaceTunnelTable = 9,
  ipsecVtiTunnelInterfaceTunnelTable = 10,
  ipsecGreTunnelInterfaceTunnelTable = 11,
  evpnVxlanTunnelTable = 12,
  tiLfaTunnelTable = 13,
};
ZAV_ENUM(TunnelTableIdentifier, invalidTunnelTable, bgpLuTunnelTable, bgpLuPushTunnelTable,
         ldpTunnelTable, rsvpTunnelTable, srTunnelTable, staticTunnelTable, nexthopGroupTunnelTable,
         srTeSegmentListTunnelTable, greTunnelInterfaceTunnelTable,
         ipsecVtiTunnelInterfaceTunnelTable, ipsecGreTunnelInterfaceTunnelTable,
         evpnVxlanTunnelTable, tiLfaTunnelTable);

}  // namespace Tunnel::TunnelTable
