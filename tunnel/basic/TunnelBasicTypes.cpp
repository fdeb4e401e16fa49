#include <tunnel/LoadOrder.h>
#include <tunnel/basic/TunnelBasicTypes.h>

namespace Tunnel::TunnelTable {

[[gnu::constructor(LoadOrder::tunnelBasicTypes)]] static void registerTunnelBasicTypes() {
  Zav::registerTypes<IpsecVtiTunnelInfo,
                     L3TunnelInfo,
                     GreHdrFlagsType,
                     GreTunnelInfo,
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
