#include <tuple>

#include <tunnel/table/NexthopInfo.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

bool NexthopTunnelL3Info::operator<(NexthopTunnelL3Info const& other) const {
  auto const rank = [](NexthopTunnelL3Info const& info) {
    return std::tuple(Zav::asSigned(info.groupType_),
                      info.ttl_,
                      info.sourceIp_,
                      info.destinationIp_,
                      info.mplsLabelStack_,
                      Zav::asSigned(info.greKeyType_),
                      info.l3Intf_,
                      info.l2Intf_,
                      info.macAddr_,
                      info.tunnelCounterId_);
  };
  return rank(*this) < rank(other);
}

U32 NexthopTunnelL3Info::hash() const {
  return Zav::mixedHash(groupType_,
                        ttl_,
                        sourceIp_,
                        destinationIp_,
                        mplsLabelStack_,
                        greKeyType_,
                        l3Intf_,
                        l2Intf_,
                        macAddr_,
                        tunnelCounterId_);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENUM(Tunnel::TunnelTable, NexthopType);
ZAV_DEFINE(Tunnel::TunnelTable::TunnelCounterId);
ZAV_DEFINE(Tunnel::TunnelTable::NextHopIndex);
ZAV_DEFINE(Tunnel::TunnelTable::NexthopTunnelL3Info);
ZAV_DEFINE(Tunnel::TunnelTable::NexthopTunnelL2Info);
