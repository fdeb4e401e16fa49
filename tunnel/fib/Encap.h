#pragma once

#include <tivor/Mpls.h>
#include <tunnel/basic/EncapId.h>
#include <tunnel/basic/TunnelInfo.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelFib {

ZAV_FORMS;

/// A row of one of the FIB's encapsulation tables: the headers that an `EncapId` stands for.
template <typename Payload>
class Encap {
 public:
  Encap() = default;
  Encap(TunnelTable::EncapId encapId, Payload const& payload)
      : encapId_(encapId), payload_(payload) {}

  TunnelTable::EncapId encapId() const { return encapId_; }
  TunnelTable::EncapId key() const { return encapId_; }

  /// The record on one line, for a trace.
  Zav::String pondoString() const {
    return Zav::format("[%u|%s:%u]:%s",
                       encapId_.encapIdValue(),
                       encapId_.typeCliStr(false).charPtr(),
                       encapId_.encapIndex(),
                       valueToStrep(payload_).charPtr());
  }

 protected:
  Payload const& payload() const { return payload_; }

  static constexpr auto modelWith(char const* payloadName) {
    return Zav::attributes(Zav::unstreamed(),
                           Zav::argument(2, "encapId", &Encap::encapId_),
                           Zav::computed(3, "key", &Encap::key),
                           Zav::argument(4, payloadName, &Encap::payload_),
                           Zav::function(5, "pondoString", &Encap::pondoString));
  }

 private:
  TunnelTable::EncapId encapId_;
  Payload payload_;
};

/// An MPLS label stack.
class LabelStackEncap : public Encap<Tivor::MplsLabelOperation> {
 public:
  ZAV_VALUE(LabelStackEncap);
  using Encap::Encap;

  Tivor::MplsLabelOperation labelStack() const { return payload(); }

  static constexpr auto model() { return modelWith("labelStack"); }
};

/// The outer headers of an IP tunnel.
template <typename TunnelInfo>
class IpEncap : public Encap<TunnelInfo> {
 public:
  using Encap<TunnelInfo>::Encap;

  TunnelInfo tunnelInfo() const { return this->payload(); }

  static constexpr auto model() { return IpEncap::modelWith("tunnelInfo"); }
};

/// GRE.
class GreEncap : public IpEncap<GreTunnelInfo> {
 public:
  ZAV_VALUE(GreEncap);
  using IpEncap::IpEncap;
};

/// GRE over IPsec.
class IpsecGreEncap : public IpEncap<IpsecGreTunnelInfo> {
 public:
  ZAV_VALUE(IpsecGreEncap);
  using IpEncap::IpEncap;
};

/// IPsec alone, for a virtual tunnel interface.
class IpsecVtiEncap : public IpEncap<IpsecVtiTunnelInfo> {
 public:
  ZAV_VALUE(IpsecVtiEncap);
  using IpEncap::IpEncap;
};

static_assert(Zav::sharedLayout<LabelStackEncap, 44> && Zav::sharedLayout<GreEncap, 68> &&
              Zav::sharedLayout<IpsecGreEncap, 72> && Zav::sharedLayout<IpsecVtiEncap, 52>);

}  // namespace Tunnel::TunnelFib
