#pragma once

// The endpoint records: what goes into the outer headers of an IP tunnel.

#include <tivor/IpAddr.h>
#include <zav/value/Value.h>

namespace Tunnel {

/// The bits of a GRE header's first 16-bit word (RFC 2784, RFC 2890). They combine.
enum GreHdrFlagsType : U32 {
  noFlag = 0,
  checksumFlag = 0x8000,
  keyFlag = 0x2000,
  sequenceFlag = 0x1000,
  versionMask = 7,
};
ZAV_ENUM(GreHdrFlagsType, noFlag, checksumFlag, keyFlag, sequenceFlag, versionMask);

/// The outer IP header of a tunnel.
class L3TunnelInfo {
 public:
  ZAV_VALUE(L3TunnelInfo);

  L3TunnelInfo() = default;

  Tivor::IpGenAddr src() const { return src_; }
  void srcIs(Tivor::IpGenAddr const& src) { src_ = src; }
  Tivor::IpGenAddr dst() const { return dst_; }
  void dstIs(Tivor::IpGenAddr const& dst) { dst_ = dst; }
  U8 tos() const { return tos_; }
  void tosIs(U8 tos) { tos_ = tos; }
  U8 ttl() const { return ttl_; }
  void ttlIs(U8 ttl) { ttl_ = ttl; }
  bool pathMtuDiscovery() const { return pathMtuDiscovery_; }
  void pathMtuDiscoveryIs(bool on) { pathMtuDiscovery_ = on; }

  // Other names for `tos` and `ttl`. `dscp` is the whole byte, not its upper six bits.
  U8 dscp() const { return tos_; }
  void dscpIs(U8 dscp) { tos_ = dscp; }
  U8 hoplimit() const { return ttl_; }
  void hoplimitIs(U8 hoplimit) { ttl_ = hoplimit; }

  bool operator<(L3TunnelInfo const& other) const;
  U32 hash() const { return Zav::oneAtATimeHash(src_, dst_, tos_, ttl_, pathMtuDiscovery()); }

  static constexpr auto model() {
    return Zav::attributes(Zav::function(2, "hash", &L3TunnelInfo::hash),
                           Zav::settable(3, "src", &L3TunnelInfo::src_),
                           Zav::settable(4, "dst", &L3TunnelInfo::dst_),
                           Zav::settable(5, "tos", &L3TunnelInfo::tos_),
                           Zav::settable(6, "ttl", &L3TunnelInfo::ttl_),
                           Zav::alias(7, "dscp", &L3TunnelInfo::tos_),
                           Zav::alias(8, "hoplimit", &L3TunnelInfo::ttl_),
                           Zav::settable(9, "pathMtuDiscovery", &L3TunnelInfo::pathMtuDiscovery_));
  }

 private:
  Tivor::IpGenAddr src_;
  Tivor::IpGenAddr dst_;
  U8 tos_ = 0;
  U8 ttl_ = 0;
  Zav::Flag pathMtuDiscovery_;
  Zav::Padding<1> padding_;
};

/// The outer IP and GRE headers: flags and key going out (`o`) and expected coming in (`i`).
class GreTunnelInfo : public L3TunnelInfo {
 public:
  ZAV_VALUE(GreTunnelInfo);

  GreTunnelInfo() = default;

  U16 protocol() const { return protocol_; }
  void protocolIs(U16 protocol) { protocol_ = protocol; }
  GreHdrFlagsType oFlags() const { return oFlags_; }
  void oFlagsIs(GreHdrFlagsType flags) { oFlags_ = flags; }
  GreHdrFlagsType iFlags() const { return iFlags_; }
  void iFlagsIs(GreHdrFlagsType flags) { iFlags_ = flags; }
  U32 oKey() const { return oKey_; }
  void oKeyIs(U32 key) { oKey_ = key; }
  U32 iKey() const { return iKey_; }
  void iKeyIs(U32 key) { iKey_ = key; }

  /// By what identifies the tunnel (destination, source, keys) before its other settings.
  bool operator<(GreTunnelInfo const& other) const;
  bool operator>(GreTunnelInfo const& other) const { return other < *this; }
  U32 hash() const {
    return Zav::oneAtATimeHash(L3TunnelInfo::hash(), protocol_, oFlags_, iFlags_, oKey_, iKey_);
  }

  static constexpr auto model() {
    return Zav::extending<L3TunnelInfo>(
        Zav::inBasesPlace(Zav::function(2, "hash", &GreTunnelInfo::hash)),
        Zav::settable(130, "protocol", &GreTunnelInfo::protocol_),
        Zav::settable(131, "oFlags", &GreTunnelInfo::oFlags_),
        Zav::settable(132, "iFlags", &GreTunnelInfo::iFlags_),
        Zav::settable(133, "oKey", &GreTunnelInfo::oKey_),
        Zav::settable(134, "iKey", &GreTunnelInfo::iKey_));
  }

 private:
  U16 protocol_ = 0;
  Zav::Padding<2> padding_;
  GreHdrFlagsType oFlags_ = noFlag;
  GreHdrFlagsType iFlags_ = noFlag;
  U32 oKey_ = 0;
  U32 iKey_ = 0;
};

/// An endpoint record whose packets IPsec protects, by the entry of its table that the index names.
template <typename Clear, Zav::AttributeId indexId>
class IpsecProtected : public Clear {
 public:
  U32 ipsecTableIndex() const { return ipsecTableIndex_; }
  void ipsecTableIndexIs(U32 index) { ipsecTableIndex_ = index; }

  U32 hash() const { return Zav::oneAtATimeHash(Clear::hash(), ipsecTableIndex_); }

  static constexpr auto model() {
    return Zav::extending<Clear>(
        Zav::inBasesPlace(Zav::function(2, "hash", &IpsecProtected::hash)),
        Zav::settable(indexId, "ipsecTableIndex", &IpsecProtected::ipsecTableIndex_));
  }

 protected:
  bool precedes(IpsecProtected const& other) const {
    return Clear::operator==(other) ? ipsecTableIndex_ < other.ipsecTableIndex_
                                    : Clear::operator<(other);
  }

 private:
  U32 ipsecTableIndex_ = 0;
};

/// GRE over IPsec.
class IpsecGreTunnelInfo : public IpsecProtected<GreTunnelInfo, 258> {
 public:
  ZAV_VALUE(IpsecGreTunnelInfo);

  IpsecGreTunnelInfo() = default;

  bool operator<(IpsecGreTunnelInfo const& other) const { return precedes(other); }
  bool operator>(IpsecGreTunnelInfo const& other) const { return other < *this; }
};

/// An IPsec virtual tunnel interface.
class IpsecVtiTunnelInfo : public IpsecProtected<L3TunnelInfo, 130> {
 public:
  ZAV_VALUE(IpsecVtiTunnelInfo);

  IpsecVtiTunnelInfo() = default;

  bool operator<(IpsecVtiTunnelInfo const& other) const { return precedes(other); }
};

static_assert(Zav::sharedLayout<L3TunnelInfo, 44> && Zav::sharedLayout<GreTunnelInfo, 64> &&
              Zav::sharedLayout<IpsecGreTunnelInfo, 68> &&
              Zav::sharedLayout<IpsecVtiTunnelInfo, 48>);

}  // namespace Tunnel
