#pragma once

#include <tivor/IntfId.h>
#include <zav/value/Value.h>

namespace Tivor {

/// The interface that leads into a tunnel, so that a via can point at another tunnel as it would at
/// a port. Its two parts hold the tunnel's id. Unlike other interfaces it prints as its number.
class DynamicTunnelIntfId : public GenericIntfId {
 public:
  ZAV_VALUE(DynamicTunnelIntfId);
  using GenericIntfId::GenericIntfId;

  static constexpr U8 dynamicTunnelIntfIdType() { return 58; }

  static bool isDynamicTunnelIntfId(IntfId intfId);

  /// 0, which is no tunnel, for an interface of another kind.
  static U64 tunnelId(IntfId intfId);
  static IntfId tunnelIdToIntfId(U64 const& tunnelId);

  static constexpr auto model() {
    return Zav::extending<GenericIntfId>(
        Zav::constructor<Zav::String>("stringValue"),
        Zav::typeFlags(Zav::TypeFlags::value),  // it travels, but only as the `IntfId` it is
        Zav::function(258, "isDynamicTunnelIntfId", &isDynamicTunnelIntfId, "intfId"),
        Zav::function(259, "tunnelId", &tunnelId, "intfId"),
        Zav::function(260, "tunnelIdToIntfId", &tunnelIdToIntfId, "tunnelId"),
        Zav::constant(261, "dynamicTunnelIntfIdType", &dynamicTunnelIntfIdType));
  }
};

}  // namespace Tivor
