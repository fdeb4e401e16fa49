#pragma once

#include <tivor/EthAddr.h>
#include <tivor/IpAddr.h>
#include <tunnel/basic/TunnelId.h>
#include <vxlan/VniExt.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// A number from the allocator of EVPN tunnel indices.
class Id64 : public Zav::Number<Id64, U64> {
 public:
  ZAV_VALUE(Id64);
  using Number::Number;

  U32 hash() const { return Zav::mixedHash(value()); }

  static constexpr auto model() {
    return Zav::attributes(Number::model(), Zav::function(3, "hash", &Id64::hash));
  }
};

/// A VXLAN tunnel that EVPN learnt: the far endpoint (VTEP), its network, and the inner Ethernet
/// destination. It has no `TunnelTableEntry` head; its id is its `key`.
class EvpnVxlanTunnelEntry {
 public:
  ZAV_VALUE(EvpnVxlanTunnelEntry);

  EvpnVxlanTunnelEntry() : EvpnVxlanTunnelEntry(TunnelId()) {}
  explicit EvpnVxlanTunnelEntry(TunnelId const& key) : key_(key) {}

  TunnelId key() const { return key_; }
  Tivor::EthAddr mac() const { return mac_; }
  void macIs(Tivor::EthAddr const& mac) { mac_ = mac; }
  U32 vlanId() const { return vlanId_; }
  void vlanIdIs(U32 vlanId) { vlanId_ = vlanId; }
  Vxlan::VniExt vni() const { return vni_; }
  void vniIs(Vxlan::VniExt vni) { vni_ = vni; }
  Tivor::IpGenAddr vtepAddr() const { return vtepAddr_; }
  void vtepAddrIs(Tivor::IpGenAddr const& address) { vtepAddr_ = address; }

  static constexpr auto model() {
    return Zav::attributes(Zav::argument(2, "key", &EvpnVxlanTunnelEntry::key_),
                           Zav::settable(3, "mac", &EvpnVxlanTunnelEntry::mac_),
                           Zav::settable(4, "vlanId", &EvpnVxlanTunnelEntry::vlanId_),
                           Zav::settable(5, "vni", &EvpnVxlanTunnelEntry::vni_),
                           Zav::settable(6, "vtepAddr", &EvpnVxlanTunnelEntry::vtepAddr_));
  }

 private:
  TunnelId key_;
  Tivor::EthAddr mac_;
  Zav::Padding<2> padding_;
  U32 vlanId_ = 0;
  Vxlan::VniExt vni_;
  Tivor::IpGenAddr vtepAddr_;
};

static_assert(Zav::sharedLayout<EvpnVxlanTunnelEntry, 44>);

}  // namespace Tunnel::TunnelTable
