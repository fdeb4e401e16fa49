#include <tunnel/table/EntryPref.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

TunnelEntryPref getDefaultPrefForType(TunnelType type) {
  switch (type) {
    case staticTunnel:
      return TunnelEntryPref::defaultStaticPref();
    case nexthopGroupTunnel:
      return TunnelEntryPref::defaultNexthopGroupPref();
    case ldpTunnel:
      return TunnelEntryPref::defaultLdpPref();
    case srTunnel:
      return TunnelEntryPref::defaultSrPref();
    case bgpLuTunnel:
      return TunnelEntryPref::defaultBgpLuPref();
    case invalidTunnel:
    case bgpLuPushTunnel:
    case nexthopTunnel:
    case evpnVxlanTunnel:
    case srTeSegmentListTunnel:
    case staticInterfaceTunnel:
    case rsvpTunnel:
    case tiLfaTunnel:
    case maxTunnelType:
      return TunnelEntryPref::invalidPref();
  }
  throw Zav::InternalException("Unknown tunnel type");
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::TunnelEntryPref);
