#include <tunnel/LoadOrder.h>
#include <tunnel/fib/StaticTunnelConfig.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::Static {

Zav::Ptr<Config> configFactory(Zav::Name const& name) { return Zav::allocate<Config>(name); }

}  // namespace Tunnel::Static

ZAV_DEFINE(Tunnel::Static::StaticTunnelConfigEntry);
ZAV_DEFINE_ENTITY(Tunnel::Static::Config);

[[gnu::constructor(Tunnel::LoadOrder::staticTunnelConfig)]] static void
registerStaticTunnelConfig() {
  Zav::registerTypes<Tunnel::Static::StaticTunnelConfigEntry, Tunnel::Static::Config>();
}
