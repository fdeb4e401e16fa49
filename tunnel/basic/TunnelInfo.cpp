/*
 * Orders the endpoint records field by field and defines their types for reflection. Both orders
 * read every stored field, so two records tie only when they are equal; the IPsec records rest on
 * these orders and add their table index as the last tie-breaker.
 */
#include <tuple>

#include <tunnel/basic/TunnelInfo.h>
#include <zav/reflection/Describe.h>

namespace Tunnel {

bool L3TunnelInfo::operator<(L3TunnelInfo const& other) const {
  auto const rank = [](L3TunnelInfo const& info) {
    // Built from values, since the accessors return copies that `std::tie` could not bind to.
    return std::tuple(info.src(), info.dst(), info.tos(), info.ttl(), info.pathMtuDiscovery());
  };
  return rank(*this) < rank(other);
}

bool GreTunnelInfo::operator<(GreTunnelInfo const& other) const {
  auto const rank = [](GreTunnelInfo const& info) {
    return std::tuple(info.dst(),
                      info.src(),
                      info.oKey(),
                      info.iKey(),
                      info.tos(),
                      info.ttl(),
                      info.pathMtuDiscovery(),
                      Zav::asSigned(info.oFlags()),
                      Zav::asSigned(info.iFlags()),
                      info.protocol());
  };
  return rank(*this) < rank(other);
}

}  // namespace Tunnel

ZAV_DEFINE_ENUM(Tunnel, GreHdrFlagsType);
ZAV_DEFINE(Tunnel::L3TunnelInfo);
ZAV_DEFINE(Tunnel::GreTunnelInfo);
ZAV_DEFINE(Tunnel::IpsecGreTunnelInfo);
ZAV_DEFINE(Tunnel::IpsecVtiTunnelInfo);
