/*
 * Registers the decapsulation types with the Zav library as the binary is loaded, with no call
 * from other code.
 */
#include <tunnel/LoadOrder.h>
#include <tunnel/decap/DecapGroup.h>

namespace Tunnel::Decap {

// The attribute's priority fixes the place among load-time constructors: lower numbers run first.
[[gnu::constructor(LoadOrder::decapGroup)]] static void registerDecapGroup() {
  Zav::registerTypes<DecapIntf,
                     ConfigInput,
                     TunnelType,
                     AddressType,
                     Hardware::Status,
                     Hardware::Capability,
                     TunnelDecapIpSrc,
                     DecapGroup,
                     PayloadType,
                     CountersClearConfig,
                     DecapIntfKey,
                     Config>();
}

}  // namespace Tunnel::Decap
