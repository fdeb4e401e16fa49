/*
 * Registers the identifiers and records of the basic headers with reflection, in one function that
 * runs at load time without being called.
 */
#include <tunnel/LoadOrder.h>
#include <tunnel/basic/TunnelBasicTypes.h>

namespace Tunnel::TunnelTable {

// The priority is 103 by the order of the enumerators, and lower ones run first: after decapGroup
// and tunnelRibId, before tunnelTable. Moving an enumerator moves this registration.
[[gnu::constructor(LoadOrder::tunnelBasicTypes)]] static void registerTunnelBasicTypes() {
  Zav::registerTypes<IpsecVtiTunnelInfo,
                     GreTunnelInfoTable,
                     L3TunnelInfo,
                     GreHdrFlagsType,
                     GreTunnelInfo,
                     L3TunnelInfoTable,
                     IpsecVtiTunnelInfoTable,
                     IpsecGreTunnelInfoTable,
                     IpsecGreTunnelInfo,
                     TunnelType,
                     TunnelVia,
                     EncapIdConstants,
                     MplsVia,
                     EncapType,
                     TunnelTableIdentifier,
                     BgpLuVia,
                     HwTunnelKey,
                     TunnelId,
                     TunnelTransportType,
                     EncapId,
                     Via>();
}

}  // namespace Tunnel::TunnelTable
