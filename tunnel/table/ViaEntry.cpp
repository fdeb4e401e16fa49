#include <tunnel/table/ViaEntry.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Tunnel::TunnelTable::ViaIndex);
