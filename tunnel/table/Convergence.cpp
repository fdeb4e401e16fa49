#include <tunnel/table/Convergence.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

Zav::Ptr<TunnelConvergence> tunnelConvergenceFactory(Zav::Name const& name) {
  return Zav::allocate<TunnelConvergence>(name);
}

Zav::Ptr<BgpLuConvergence> bgpLuConvergenceFactory(Zav::Name const& name) {
  return Zav::allocate<BgpLuConvergence>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::TunnelConvergence);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::BgpLuConvergence);
