/*
 * Makes the hardware capability and status entities, a new one under the given name for each call,
 * and defines their reflection support.
 */
#include <tunnel/decap/Hardware.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::Decap::Hardware {

Zav::Ptr<Capability> capabilityFactory(Zav::Name const& name) {
  return Zav::allocate<Capability>(name);
}

Zav::Ptr<Status> statusFactory(Zav::Name const& name) { return Zav::allocate<Status>(name); }

}  // namespace Tunnel::Decap::Hardware

ZAV_DEFINE_ENTITY(Tunnel::Decap::Hardware::Capability);
ZAV_DEFINE_ENTITY(Tunnel::Decap::Hardware::Status);
