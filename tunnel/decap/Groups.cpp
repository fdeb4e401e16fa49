/*
 * Makes the configuration entities on the heap, a new one for each call, and defines reflection
 * support for them and the groups.
 */
#include <tunnel/decap/Groups.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::Decap {

Zav::Ptr<ConfigInput> configInputFactory(Zav::Name const& name) {
  return Zav::allocate<ConfigInput>(name);
}

Zav::Ptr<Config> configFactory() { return Zav::allocate<Config>(); }

}  // namespace Tunnel::Decap

ZAV_DEFINE_ENTITY(Tunnel::Decap::DecapGroup);
ZAV_DEFINE_ENTITY(Tunnel::Decap::ConfigInput);
ZAV_DEFINE_ENTITY(Tunnel::Decap::Config);
