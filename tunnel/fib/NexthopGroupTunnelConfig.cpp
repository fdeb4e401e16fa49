/*
 * Makes the nexthop group tunnel configuration entities, defines reflection support for them and
 * their entry type, and registers all three at load time.
 */
#include <tunnel/LoadOrder.h>
#include <tunnel/fib/NexthopGroupTunnelConfig.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::NexthopGroup {

Zav::Ptr<ConfigInput> configInputFactory(Zav::Name const& name) {
  return Zav::allocate<ConfigInput>(name);
}

Zav::Ptr<Config> configFactory() { return Zav::allocate<Config>(); }

}  // namespace Tunnel::NexthopGroup

ZAV_DEFINE(Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry);
ZAV_DEFINE_ENTITY(Tunnel::NexthopGroup::ConfigInput);
ZAV_DEFINE_ENTITY(Tunnel::NexthopGroup::Config);

[[gnu::constructor(Tunnel::LoadOrder::nexthopGroupTunnelConfig)]] static void
registerNexthopGroupTunnelConfig() {
  using namespace Tunnel::NexthopGroup;
  // The using directive above is needed because this function stands outside the namespace of
  // these types.
  Zav::registerTypes<ConfigInput, NexthopGroupTunnelConfigEntry, Config>();
}
