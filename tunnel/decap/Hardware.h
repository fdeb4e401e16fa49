/*
 * Publishes hardware flags through two observable entities. A setter hands the entity, an
 * attribute name and the value to the Zav library; the model ties that name to a number, the field
 * that stores the value and the observers' handler. The quoted name in a setter therefore has to
 * match one in the model. Getters read the fields directly. Single flags are scalars, while flags
 * per tunnel type or address source are hash maps.
 */
#pragma once

// What the hardware can decapsulate, and whether its decapsulation resources are full. Both only
// hold flags, which their writers set and peers follow.

#include <tunnel/decap/DecapTypes.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>

namespace Tunnel::Decap::Hardware {

/// A key of a collection is present or absent, and a present one may hold false: only the lookup
/// answers false for both. A key is kept as it came, named by an enumerator or not.
class Capability : public Zav::Entity {
 public:
  ZAV_ENTITY(Capability);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<Capability>;

  // The handlers have empty bodies, so an observer overrides just those it needs. They carry at
  // most the key and not the new value, which an observer reads back from the entity.
  class NotifieeConst : public Zav::NotifieeOf<Capability, Zav::Entity::NotifieeConst> {
   public:
    // Pure to keep this class abstract although no handler is pure. It still needs the body given
    // after the classes, because a derived class's destructor calls it.
    ~NotifieeConst() override = 0;
    virtual void onIp6DecapFeatureWarning() {}
    virtual void onDecapSupported() {}
    // Overriding only one of the two overloads hides the other from calls made through the derived
    // type, though not from virtual calls through this base.
    virtual void onDecapIpSrcSupported(TunnelDecapIpSrc /*source*/) {}
    virtual void onDecapIpSrcSupportedzavImmediate() {}
    virtual void onDecapIpSrcSupported() {}
    virtual void onDecapTunnelTypeSupported(TunnelType /*type*/) {}
    virtual void onDecapTunnelTypeSupportedzavImmediate() {}
    virtual void onDecapTunnelTypeSupported() {}
    virtual void onDecapTunnelIp6DestinationSupported(TunnelType /*type*/) {}
    virtual void onDecapTunnelIp6DestinationSupportedzavImmediate() {}
    virtual void onDecapTunnelIp6DestinationSupported() {}
    virtual void onMultiDecapIpSupported() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  // Numbers and names identify an attribute within its own type only: 258 is the IPv6 warning here
  // and the resource flag in the status. The names are repeated as template arguments in the
  // accessors below, so a rename has to change both places.
  static constexpr auto model() {
    using Self = Capability;
    using Observer = NotifieeConst;
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::scalar(258,
                    "ip6DecapFeatureWarning",
                    &Self::ip6DecapFeatureWarning_,
                    &Observer::onIp6DecapFeatureWarning),
        Zav::scalar(259, "decapSupported", &Self::decapSupported_, &Observer::onDecapSupported),
        Zav::members(260,
                     "decapIpSrcSupported",
                     &Self::decapIpSrcSupported_,
                     &Observer::onDecapIpSrcSupported),
        Zav::members(261,
                     "decapTunnelTypeSupported",
                     &Self::decapTunnelTypeSupported_,
                     &Observer::onDecapTunnelTypeSupported),
        Zav::members(262,
                     "decapTunnelIp6DestinationSupported",
                     &Self::decapTunnelIp6DestinationSupported_,
                     &Observer::onDecapTunnelIp6DestinationSupported),
        Zav::scalar(263,
                    "multiDecapIpSupported",
                    &Self::multiDecapIpSupported_,
                    &Observer::onMultiDecapIpSupported));
  }

  explicit Capability(Zav::Name const& name) : Entity(name) {}

  bool ip6DecapFeatureWarning() const { return ip6DecapFeatureWarning_; }
  void ip6DecapFeatureWarningIs(bool warning) {
    Zav::scalarIs<"ip6DecapFeatureWarning">(*this, warning);
  }
  // Held apart from the collections: no code here derives it from them, so a writer sets each one
  // separately.
  bool decapSupported() const { return decapSupported_; }
  void decapSupportedIs(bool supported) { Zav::scalarIs<"decapSupported">(*this, supported); }
  bool multiDecapIpSupported() const { return multiDecapIpSupported_; }
  void multiDecapIpSupportedIs(bool supported) {
    Zav::scalarIs<"multiDecapIpSupported">(*this, supported);
  }

  bool decapIpSrcSupported(TunnelDecapIpSrc source) const {
    return decapIpSrcSupported_.get(source);
  }
  // After `decapIpSrcSupportedIs(intf, false)` this is true while the lookup is false; after
  // `decapIpSrcSupportedDel(intf)` both are false.
  bool decapIpSrcSupportedHas(TunnelDecapIpSrc source) const {
    return decapIpSrcSupported_.isMemberOf(source);
  }
  // Counts keys, whatever they hold: ip stored as true and intf as false give 2.
  U32 decapIpSrcSupportedCount() const { return decapIpSrcSupported_.count(); }
  auto decapIpSrcSupportedIteratorConst() const { return decapIpSrcSupported_.iteratorConst(); }
  void decapIpSrcSupportedIs(TunnelDecapIpSrc source, bool supported) {
    Zav::membersIs<"decapIpSrcSupported">(*this, source, supported);
  }
  /// What the removed member held, or false.
  bool decapIpSrcSupportedDel(TunnelDecapIpSrc source) {
    return Zav::membersDel<"decapIpSrcSupported">(*this, source);
  }
  // Returns nothing, so a caller that needs the old flags reads them first.
  void decapIpSrcSupportedDelAll() { Zav::membersDelAll<"decapIpSrcSupported">(*this); }
  void decapIpSrcSupportedNotify(TunnelDecapIpSrc source) {
    Zav::notify<"decapIpSrcSupported">(*this, source);
  }

  bool decapTunnelTypeSupported(TunnelType type) const {
    return decapTunnelTypeSupported_.get(type);
  }
  bool decapTunnelTypeSupportedHas(TunnelType type) const {
    return decapTunnelTypeSupported_.isMemberOf(type);
  }
  U32 decapTunnelTypeSupportedCount() const { return decapTunnelTypeSupported_.count(); }
  auto decapTunnelTypeSupportedIteratorConst() const {
    return decapTunnelTypeSupported_.iteratorConst();
  }
  void decapTunnelTypeSupportedIs(TunnelType type, bool supported) {
    Zav::membersIs<"decapTunnelTypeSupported">(*this, type, supported);
  }
  // False for a removed member that held false and also for a key that was absent; only
  // `decapTunnelTypeSupportedHas`, asked beforehand, tells them apart.
  bool decapTunnelTypeSupportedDel(TunnelType type) {
    return Zav::membersDel<"decapTunnelTypeSupported">(*this, type);
  }
  void decapTunnelTypeSupportedDelAll() { Zav::membersDelAll<"decapTunnelTypeSupported">(*this); }
  void decapTunnelTypeSupportedNotify(TunnelType type) {
    Zav::notify<"decapTunnelTypeSupported">(*this, type);
  }

  // Uses the same keys as the tunnel type collection but a map of its own, so gre may be true
  // there and false or absent here. Neither setter checks the other map.
  bool decapTunnelIp6DestinationSupported(TunnelType type) const {
    return decapTunnelIp6DestinationSupported_.get(type);
  }
  bool decapTunnelIp6DestinationSupportedHas(TunnelType type) const {
    return decapTunnelIp6DestinationSupported_.isMemberOf(type);
  }
  U32 decapTunnelIp6DestinationSupportedCount() const {
    return decapTunnelIp6DestinationSupported_.count();
  }
  auto decapTunnelIp6DestinationSupportedIteratorConst() const {
    return decapTunnelIp6DestinationSupported_.iteratorConst();
  }
  void decapTunnelIp6DestinationSupportedIs(TunnelType type, bool supported) {
    Zav::membersIs<"decapTunnelIp6DestinationSupported">(*this, type, supported);
  }
  bool decapTunnelIp6DestinationSupportedDel(TunnelType type) {
    return Zav::membersDel<"decapTunnelIp6DestinationSupported">(*this, type);
  }
  void decapTunnelIp6DestinationSupportedDelAll() {
    Zav::membersDelAll<"decapTunnelIp6DestinationSupported">(*this);
  }
  void decapTunnelIp6DestinationSupportedNotify(TunnelType type) {
    Zav::notify<"decapTunnelIp6DestinationSupported">(*this, type);
  }

 private:
  // The scalars start false, so a reader cannot tell a flag that was never written from one
  // written as false.
  bool ip6DecapFeatureWarning_ = false;
  bool decapSupported_ = false;
  // The maps start empty, so each lookup answers false until a writer stores true for that key.
  Zav::HashMap2018<TunnelDecapIpSrc, bool> decapIpSrcSupported_;
  Zav::HashMap2018<TunnelType, bool> decapTunnelTypeSupported_;
  Zav::HashMap2018<TunnelType, bool> decapTunnelIp6DestinationSupported_;
  bool multiDecapIpSupported_ = false;
};

/// Whether the hardware's decapsulation resources are full.
class Status : public Zav::Entity {
 public:
  ZAV_ENTITY(Status);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<Status>;

  class NotifieeConst : public Zav::NotifieeOf<Status, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onHwResourceFull() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::scalar(258,
                                                   "hwResourceFull",
                                                   &Status::hwResourceFull_,
                                                   &NotifieeConst::onHwResourceFull));
  }

  explicit Status(Zav::Name const& name) : Entity(name) {}

  bool hwResourceFull() const { return hwResourceFull_; }
  void hwResourceFullIs(bool full) { Zav::scalarIs<"hwResourceFull">(*this, full); }

 private:
  // False also before the first write, so it does not prove that a writer has reported free
  // resources.
  bool hwResourceFull_ = false;
};

// Written outside the classes because a pure declaration cannot carry a body, and inline so that
// several source files can include the definitions.
inline Capability::NotifieeConst::~NotifieeConst() = default;
inline Status::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<Capability> capabilityFactory(Zav::Name const& name);
Zav::Ptr<Status> statusFactory(Zav::Name const& name);

}  // namespace Tunnel::Decap::Hardware
