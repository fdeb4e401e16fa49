#pragma once

// What the two nexthop tunnel tables hold. These records live in process memory only.

#include <brel/Chip.h>
#include <tivor/EthAddr.h>
#include <tivor/GreKeyType.h>
#include <tivor/IntfId.h>
#include <tivor/IpAddr.h>
#include <tivor/Mpls.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// How a nexthop tunnel encapsulates. Write `NexthopType::ip`: <netinet/ip.h> has an `ip` too.
enum NexthopType : U32 { invalid = 0, gre = 1, mpls = 2, mplsOverGre = 3, mplsOverUdp = 4, ip = 5 };
ZAV_ENUM(NexthopType, invalid, gre, mpls, mplsOverGre, mplsOverUdp, ip);

/// Names the traffic counter of one entry of one nexthop group.
class TunnelCounterId : public Zav::Number<TunnelCounterId, U64> {
 public:
  ZAV_VALUE(TunnelCounterId);
  using Number::Number;

  static constexpr U64 invalid() { return 0; }
  static constexpr U64 convertToTunnelValue(U32 nhgId, U32 entryId) {
    return U64{nhgId} << 32 | entryId;
  }

  U32 hash() const { return Zav::mixedHash(value()); }

  static constexpr auto model() {
    return Zav::attributes(
        Number::model(),
        Zav::constant(3, "invalid", &invalid),
        Zav::function(4, "convertToTunnelValue", &convertToTunnelValue, "nhgId", "entryId"),
        Zav::function(5, "hash", &TunnelCounterId::hash));
  }
};

/// A position among the next hops of a group, for the library's users.
class NextHopIndex : public Zav::Index<NextHopIndex, U32, 127> {
 public:
  ZAV_VALUE(NextHopIndex);
  using Index::Index;
};

/// A nexthop tunnel at layer 3: the outer headers that it puts on, and where it leaves.
class NexthopTunnelL3Info {
 public:
  ZAV_VALUE(NexthopTunnelL3Info);

  NexthopTunnelL3Info() = default;
  NexthopTunnelL3Info(NexthopType groupType, U32 ttl, Tivor::IpGenAddr const& sourceIp,
                      Tivor::IpGenAddr const& destinationIp,
                      Tivor::MplsLabelOperation const& mplsLabelStack, Tivor::GreKeyType greKeyType,
                      Tivor::IntfId l3Intf, Tivor::IntfId l2Intf, Tivor::EthAddr const& macAddr,
                      TunnelCounterId tunnelCounterId)
      : groupType_(groupType),
        ttl_(ttl),
        sourceIp_(sourceIp),
        destinationIp_(destinationIp),
        mplsLabelStack_(mplsLabelStack),
        greKeyType_(greKeyType),
        l3Intf_(l3Intf),
        l2Intf_(l2Intf),
        macAddr_(macAddr),
        tunnelCounterId_(tunnelCounterId) {}

  NexthopType groupType() const { return groupType_; }
  U32 ttl() const { return ttl_; }
  Tivor::IpGenAddr sourceIp() const { return sourceIp_; }
  Tivor::IpGenAddr destinationIp() const { return destinationIp_; }
  Tivor::MplsLabelOperation mplsLabelStack() const { return mplsLabelStack_; }
  Tivor::GreKeyType greKeyType() const { return greKeyType_; }
  Tivor::IntfId l3Intf() const { return l3Intf_; }
  Tivor::IntfId l2Intf() const { return l2Intf_; }
  Tivor::EthAddr macAddr() const { return macAddr_; }
  TunnelCounterId tunnelCounterId() const { return tunnelCounterId_; }

  bool operator<(NexthopTunnelL3Info const& other) const;
  U32 hash() const;

  static constexpr auto model() {
    using Self = NexthopTunnelL3Info;
    return Zav::attributes(Zav::argument(2, "groupType", &Self::groupType_),
                           Zav::argument(3, "ttl", &Self::ttl_),
                           Zav::argument(4, "sourceIp", &Self::sourceIp_),
                           Zav::argument(5, "destinationIp", &Self::destinationIp_),
                           Zav::argument(6, "mplsLabelStack", &Self::mplsLabelStack_),
                           Zav::argument(7, "greKeyType", &Self::greKeyType_),
                           Zav::argument(8, "l3Intf", &Self::l3Intf_),
                           Zav::argument(9, "l2Intf", &Self::l2Intf_),
                           Zav::argument(10, "macAddr", &Self::macAddr_),
                           Zav::argument(11, "tunnelCounterId", &Self::tunnelCounterId_),
                           Zav::function(12, "hash", &Self::hash));
  }

 private:
  NexthopType groupType_ = invalid;
  U32 ttl_ = 0;
  Tivor::IpGenAddr sourceIp_;
  Tivor::IpGenAddr destinationIp_;
  Tivor::MplsLabelOperation mplsLabelStack_;
  Tivor::GreKeyType greKeyType_ = Tivor::noGreKey;
  Tivor::IntfId l3Intf_;
  Tivor::IntfId l2Intf_;
  Tivor::EthAddr macAddr_;
  TunnelCounterId tunnelCounterId_;
};

/// A nexthop tunnel as the hardware has it: its layer-2 next hop, and its counter with the counts
/// last read.
class NexthopTunnelL2Info {
 public:
  ZAV_VALUE(NexthopTunnelL2Info);

  NexthopTunnelL2Info() = default;
  NexthopTunnelL2Info(U32 vlanId, Tivor::IntfId l2Intf, Tivor::EthAddr const& macAddr,
                      Tivor::IpGenPrefix const& route, Tivor::IpGenAddr const& hop,
                      Tivor::IntfId l3Intf, TunnelCounterId tunnelCounterId)
      : vlanId_(vlanId),
        l2Intf_(l2Intf),
        macAddr_(macAddr),
        route_(route),
        hop_(hop),
        l3Intf_(l3Intf),
        tunnelCounterId_(tunnelCounterId) {}

  U32 vlanId() const { return vlanId_; }
  Tivor::IntfId l2Intf() const { return l2Intf_; }
  Tivor::EthAddr macAddr() const { return macAddr_; }
  Tivor::IpGenPrefix route() const { return route_; }
  Tivor::IpGenAddr hop() const { return hop_; }
  Tivor::IntfId l3Intf() const { return l3Intf_; }
  TunnelCounterId tunnelCounterId() const { return tunnelCounterId_; }

  U64 counterIndex() const { return counterIndex_; }
  void counterIndexIs(U64 index) { counterIndex_ = index; }
  Brel::ChipSet chipMask() const { return chipMask_; }
  void chipMaskIs(Brel::ChipSet const& chips) { chipMask_ = chips; }
  U64 packets() const { return packets_; }
  void packetsIs(U64 packets) { packets_ = packets; }
  U64 bytes() const { return bytes_; }
  void bytesIs(U64 bytes) { bytes_ = bytes; }

  static constexpr auto model() {
    using Self = NexthopTunnelL2Info;
    return Zav::attributes(Zav::argument(2, "vlanId", &Self::vlanId_),
                           Zav::argument(3, "l2Intf", &Self::l2Intf_),
                           Zav::argument(4, "macAddr", &Self::macAddr_),
                           Zav::argument(5, "route", &Self::route_),
                           Zav::argument(6, "hop", &Self::hop_),
                           Zav::argument(7, "l3Intf", &Self::l3Intf_),
                           Zav::argument(8, "tunnelCounterId", &Self::tunnelCounterId_),
                           Zav::settable(9, "counterIndex", &Self::counterIndex_),
                           Zav::settable(10, "chipMask", &Self::chipMask_),
                           Zav::settable(11, "packets", &Self::packets_),
                           Zav::settable(12, "bytes", &Self::bytes_));
  }

 private:
  U32 vlanId_ = 0;
  Tivor::IntfId l2Intf_;
  Tivor::EthAddr macAddr_;
  Tivor::IpGenPrefix route_;
  Tivor::IpGenAddr hop_;
  Tivor::IntfId l3Intf_;
  TunnelCounterId tunnelCounterId_;
  U64 counterIndex_ = 0;
  Brel::ChipSet chipMask_;
  U64 packets_ = 0;
  U64 bytes_ = 0;
};

}  // namespace Tunnel::TunnelTable
