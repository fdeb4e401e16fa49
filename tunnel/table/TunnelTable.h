#pragma once

// What each source of tunnels publishes, and what the tunnel RIB makes of it.

#include <tunnel/basic/TunnelBasicTypes.h>
#include <tunnel/basic/TunnelIntfId.h>
#include <tunnel/basic/TunnelRibId.h>
#include <tunnel/table/BgpLuEntries.h>
#include <tunnel/table/Convergence.h>
#include <tunnel/table/EvpnVxlanTable.h>
#include <tunnel/table/FrrEntries.h>
#include <tunnel/table/IgpEntries.h>
#include <tunnel/table/IntfEntries.h>
#include <tunnel/table/NexthopGroupEntry.h>
#include <tunnel/table/NexthopInfo.h>
#include <tunnel/table/NexthopTables.h>
#include <tunnel/table/SourceTables.h>
#include <tunnel/table/SrTeEntry.h>
#include <tunnel/table/StaticEntry.h>
#include <tunnel/table/TunnelRib.h>
#include <tunnel/table/TunnelRibEntry.h>
