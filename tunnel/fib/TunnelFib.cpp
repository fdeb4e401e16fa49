#include <tunnel/LoadOrder.h>
#include <tunnel/fib/TunnelFib.h>

namespace Tunnel::TunnelFib {

[[gnu::constructor(LoadOrder::tunnelFib)]] static void registerTunnelFib() {
  Zav::registerTypes<GreEncap,
                     TunnelFib,
                     IpsecGreEncap,
                     LabelStackEncap,
                     IpsecVtiEncap,
                     TunnelViaIndex,
                     TunnelFibEntry>();
}

}  // namespace Tunnel::TunnelFib
