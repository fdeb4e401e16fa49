/*
 * Allocates the table of clear requests under a given name and defines its type for reflection.
 */
#include <tunnel/decap/Counters.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::Decap {

Zav::Ptr<CountersClearConfig> countersClearConfigFactory(Zav::Name const& name) {
  return Zav::allocate<CountersClearConfig>(name);
}

}  // namespace Tunnel::Decap

ZAV_DEFINE_ENTITY(Tunnel::Decap::CountersClearConfig);
