#pragma once

namespace Tunnel::LoadOrder {

/// When each model source file registers its types, as priorities of load-time constructors. They
/// hold however the library is linked. Priorities up to 100 belong to the toolchain.
enum : int {
  decapGroup = 101,
  tunnelRibId,
  tunnelBasicTypes,
  tunnelTable,
  tunnelMount,
  tunnelIntfId,
  staticTunnelConfig,
  tunnelFib,
  nexthopGroupTunnelConfig,
};

}  // namespace Tunnel::LoadOrder
