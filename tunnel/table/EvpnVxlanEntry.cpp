#include <tunnel/table/EvpnVxlanEntry.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Tunnel::TunnelTable::Id64);
ZAV_DEFINE(Tunnel::TunnelTable::EvpnVxlanTunnelEntry);
