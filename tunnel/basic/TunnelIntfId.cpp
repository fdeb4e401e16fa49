/*
 * Packs a tunnel's id into the two parts of an interface id and unpacks it again, with the type id
 * marking the interface as a tunnel.
 */
#include <tunnel/LoadOrder.h>
#include <tunnel/basic/TunnelIntfId.h>
#include <zav/reflection/Describe.h>

namespace Tivor {
namespace {

constexpr unsigned lowPartWidth = 23;
constexpr U32 lowPartMask = (1U << lowPartWidth) - 1;

}  // namespace

bool DynamicTunnelIntfId::isDynamicTunnelIntfId(IntfId intfId) {
  return typeId(intfId) == dynamicTunnelIntfIdType();
}

U64 DynamicTunnelIntfId::tunnelId(IntfId intfId) {
  if (!isDynamicTunnelIntfId(intfId)) return 0;
  // The upper part is widened to 64 bits before the shift, which could otherwise drop its high
  // bits. Id 0x800001 is stored as parts 1 and 1, and comes back as 1 | 1 << 23.
  return part(intfId, 0) | U64{part(intfId, 1)} << lowPartWidth;
}

IntfId DynamicTunnelIntfId::tunnelIdToIntfId(U64 const& tunnelId) {
  IntfId intfId = typeIdIs(IntfId(), dynamicTunnelIntfIdType());
  intfId = partIs(intfId, 0, tunnelId & lowPartMask);
  return partIs(intfId, 1, static_cast<U32>(tunnelId >> lowPartWidth));
}

}  // namespace Tivor

ZAV_DEFINE(Tivor::DynamicTunnelIntfId);

[[gnu::constructor(Tunnel::LoadOrder::tunnelIntfId)]] static void registerTunnelIntfId() {
  Zav::registerTypes<Tivor::DynamicTunnelIntfId>();
}
