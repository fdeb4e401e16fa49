#pragma once

// The kinds and records in which decapsulation is stated: what a group expects of the traffic, and
// which interfaces it applies to.

#include <tivor/IntfId.h>
#include <tivor/IpAddr.h>
#include <zav/value/Value.h>

namespace Tunnel::Decap {

/// What encapsulates the traffic to decapsulate. Not the tunnel tables' `TunnelType`.
enum TunnelType : U32 { unknown = 0, gre = 1, ipip = 2, udp = 3 };
ZAV_ENUM(TunnelType, unknown, gre, ipip, udp);

/// What the decapsulated packets carry.
enum PayloadType : U32 { unknownPayload = 0, mpls = 1 };
ZAV_ENUM(PayloadType, unknownPayload, mpls);

/// Where the hardware takes the decapsulation address from.
enum TunnelDecapIpSrc : U32 { ip = 0, intf = 1 };
ZAV_ENUM(TunnelDecapIpSrc, ip, intf);

/// Which of an interface's addresses count.
enum AddressType : U32 { primary = 0, all = 1 };
ZAV_ENUM(AddressType, primary, all);

/// One interface, for one address family.
class DecapIntfKey {
 public:
  ZAV_VALUE(DecapIntfKey);

  DecapIntfKey() = default;
  DecapIntfKey(Tivor::IntfId intfId, Tivor::AddressFamily addressFamily)
      : intfId_(intfId), addressFamily_(addressFamily) {}

  Tivor::IntfId intfId() const { return intfId_; }
  Tivor::AddressFamily addressFamily() const { return addressFamily_; }

  /// For people: " Intf: Ethernet1 address-family: ipv4", with the leading blank.
  Zav::String stringValue() const;

  /// By interface, then by address family as a signed number.
  bool operator<(DecapIntfKey const& other) const;
  U32 hash() const { return Zav::oneAtATimeHash(intfId_, addressFamily_); }

  static constexpr auto model() {
    using Self = DecapIntfKey;
    return Zav::attributes(Zav::argument(2, "intfId", &Self::intfId_),
                           Zav::argument(3, "addressFamily", &Self::addressFamily_),
                           Zav::function(4, "stringValue", &Self::stringValue),
                           Zav::computed(5, "hash", &Self::hash));  // got, not called
  }

 private:
  Tivor::IntfId intfId_;
  Tivor::AddressFamily addressFamily_ = Tivor::noAddressFamily;
};

/// What a group records of an interface. It is stored under a key of its own, which need not be
/// its `decapIntfKey`. It has no hash.
class DecapIntf {
 public:
  ZAV_VALUE(DecapIntf);

  DecapIntf() = default;
  DecapIntf(DecapIntfKey const& decapIntfKey, AddressType addressType, bool oldConfig)
      : decapIntfKey_(decapIntfKey), addressType_(addressType), oldConfig_(oldConfig) {}

  DecapIntfKey decapIntfKey() const { return decapIntfKey_; }
  AddressType addressType() const { return addressType_; }
  bool oldConfig() const { return oldConfig_; }

  /// The key's text, then " address-type: all oldConfig: 1".
  Zav::String stringValue() const;

  /// By key, then by address type as a signed number, then false before true.
  bool operator<(DecapIntf const& other) const;

  static constexpr auto model() {
    using Self = DecapIntf;
    return Zav::attributes(Zav::argument(2, "decapIntfKey", &Self::decapIntfKey_),
                           Zav::argument(3, "addressType", &Self::addressType_),
                           Zav::argument(4, "oldConfig", &Self::oldConfig_),
                           Zav::function(5, "stringValue", &Self::stringValue));
  }

 private:
  DecapIntfKey decapIntfKey_;
  AddressType addressType_ = primary;
  bool oldConfig_ = false;
};

}  // namespace Tunnel::Decap
