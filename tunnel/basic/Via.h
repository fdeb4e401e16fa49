#pragma once

#include <tivor/IntfId.h>
#include <tivor/IpAddr.h>
#include <tivor/Mpls.h>
#include <tunnel/basic/EncapId.h>
#include <zav/core/HashMap.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// One next hop of a tunnel: a neighbour, and the interface that leads to it.
class Via {
 public:
  ZAV_VALUE(Via);

  Via() = default;
  Via(Tivor::IpGenAddr const& nexthop, Tivor::IntfId intfId) : nexthop_(nexthop), intfId_(intfId) {}

  Tivor::IpGenAddr nexthop() const { return nexthop_; }
  Tivor::IntfId intfId() const { return intfId_; }

  /// By interface first.
  bool operator<(Via const& other) const;
  U32 hash() const { return Zav::oneAtATimeHash(nexthop_, intfId_); }

  static constexpr auto model() {
    return Zav::attributes(Zav::argument(2, "nexthop", &Via::nexthop_),
                           Zav::argument(3, "intfId", &Via::intfId_),
                           Zav::function(4, "hash", &Via::hash));
  }

 private:
  Tivor::IpGenAddr nexthop_;
  Tivor::IntfId intfId_;
};

/// A next hop in the FIB, with the encapsulation to put on. It hashes as its `Via` does.
class TunnelVia : public Via {
 public:
  ZAV_VALUE(TunnelVia);

  TunnelVia() = default;
  TunnelVia(Tivor::IpGenAddr const& nexthop, Tivor::IntfId intfId, EncapId encapId)
      : Via(nexthop, intfId), encapId_(encapId) {}

  EncapId encapId() const { return encapId_; }

  bool operator<(TunnelVia const& other) const;

  static constexpr auto model() {
    return Zav::extending<Via>(Zav::argument(130, "encapId", &TunnelVia::encapId_));
  }

 private:
  EncapId encapId_;
};

/// A next hop, with what happens to the labels on the way to it.
class MplsVia : public Via {
 public:
  ZAV_VALUE(MplsVia);

  MplsVia() = default;
  MplsVia(Tivor::IpGenAddr const& nexthop, Tivor::IntfId intfId,
          Tivor::MplsLabelOperation const& labels)
      : Via(nexthop, intfId), labels_(labels) {}

  Tivor::MplsLabelOperation labels() const { return labels_; }

  bool operator<(MplsVia const& other) const;
  U32 hash() const { return Zav::oneAtATimeHash(nexthop(), intfId(), labels_); }

  static constexpr auto model() {
    return Zav::extending<Via>(Zav::function(4, "hash", &MplsVia::hash),
                               Zav::argument(130, "labels", &MplsVia::labels_));
  }

 private:
  Tivor::MplsLabelOperation labels_;
};

static_assert(Zav::sharedLayout<Via, 28> && Zav::sharedLayout<TunnelVia, 32> &&
              Zav::sharedLayout<MplsVia, 68>);

/// A set of next hops that share one label operation. Each carries a flag, which travels with it
/// but plays no part in equality, order or hash. The default `Via` cannot travel as a member.
class BgpLuVia {
 public:
  ZAV_VALUE(BgpLuVia);

  using Vias = Zav::HashMap2018<Via, bool>;

  BgpLuVia() = default;

  bool via(Via const& key) const { return via_.get(key); }
  bool viaHas(Via const& key) const { return via_.isMemberOf(key); }
  U32 viaCount() const { return via_.count(); }
  Vias::IteratorConst viaIteratorConst() const { return via_.iteratorConst(); }
  void viaIs(Via const& key, bool flag) { via_.set(key, flag); }
  bool viaDel(Via const& key) { return via_.remove(key); }
  void viaDelAll() { via_.removeAll(); }

  Tivor::MplsLabelOperation labels() const { return labels_; }
  void labelsIs(Tivor::MplsLabelOperation const& labels) { labels_ = labels; }

  bool operator<(BgpLuVia const& other) const;
  U32 hash() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::collection(2, "via", &BgpLuVia::via_),
                           Zav::settable(3, "labels", &BgpLuVia::labels_),
                           Zav::function(4, "hash", &BgpLuVia::hash));
  }

 private:
  Vias via_;
  Tivor::MplsLabelOperation labels_;
};

}  // namespace Tunnel::TunnelTable
