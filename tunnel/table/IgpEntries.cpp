#include <tunnel/table/IgpEntries.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Tunnel::TunnelTable::IgpTunnelTableEntryBase);
ZAV_DEFINE(Tunnel::TunnelTable::LdpTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::SrTunnelTableEntry);
