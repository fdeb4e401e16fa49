#include <tunnel/table/NexthopGroupEntry.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Tunnel::TunnelTable::NexthopGroupTunnelTableEntry);
