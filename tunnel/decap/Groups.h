#pragma once

// Decapsulation groups: named rule sets that say which tunnelled traffic to decapsulate. A
// configuration input makes, owns and parents them; the configuration refers to the groups in
// force by name, and keeps each alive for as long as it refers to it.

#include <tivor/IpAddr.h>
#include <tunnel/decap/DecapTypes.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>

namespace Tunnel::Decap {

/// The addresses and interfaces that one rule set applies to, and the traffic that it expects.
/// Only a configuration input makes one, or a peer's announcement of one.
class DecapGroup : public Zav::Entity {
 public:
  ZAV_ENTITY(DecapGroup);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<DecapGroup>;

  class NotifieeConst : public Zav::NotifieeOf<DecapGroup, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onDecapIp(Tivor::IpGenAddr const& /*address*/) {}
    virtual void onDecapIpzavImmediate() {}
    virtual void onDecapIp() {}
    virtual void onDecapIntf(DecapIntfKey const& /*key*/) {}
    virtual void onDecapIntfzavImmediate() {}
    virtual void onDecapIntf() {}
    virtual void onTunnelType() {}
    virtual void onDestinationPort() {}
    virtual void onPayloadType() {}
    virtual void onDynamic() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = DecapGroup;
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::madeByOwner(),
        Zav::members(258, "decapIp", &Self::decapIp_, &NotifieeConst::onDecapIp),
        Zav::members(259, "decapIntf", &Self::decapIntf_, &NotifieeConst::onDecapIntf),
        Zav::scalar(260, "tunnelType", &Self::tunnelType_, &NotifieeConst::onTunnelType),
        Zav::scalar(261,
                    "destinationPort",
                    &Self::destinationPort_,
                    &NotifieeConst::onDestinationPort),
        Zav::scalar(262, "payloadType", &Self::payloadType_, &NotifieeConst::onPayloadType),
        Zav::scalar(263, "dynamic", &Self::dynamic_, &NotifieeConst::onDynamic));
  }

  explicit DecapGroup(Zav::Name const& name) : Entity(name) {}

  /// False for an address that is not there.
  bool decapIp(Tivor::IpGenAddr const& address) const { return decapIp_.get(address); }
  bool decapIpHas(Tivor::IpGenAddr const& address) const { return decapIp_.isMemberOf(address); }
  U32 decapIpCount() const { return decapIp_.count(); }
  auto decapIpIteratorConst() const { return decapIp_.iteratorConst(); }
  void decapIpIs(Tivor::IpGenAddr const& address, bool value) {
    Zav::membersIs<"decapIp">(*this, address, value);
  }
  bool decapIpDel(Tivor::IpGenAddr const& address) {
    return Zav::membersDel<"decapIp">(*this, address);
  }
  void decapIpDelAll() { Zav::membersDelAll<"decapIp">(*this); }
  void decapIpNotify(Tivor::IpGenAddr const& address) { Zav::notify<"decapIp">(*this, address); }

  /// Under the key given to `decapIntfIs`, whatever key the record holds; the default record for
  /// a key that is not there.
  DecapIntf decapIntf(DecapIntfKey const& key) const { return decapIntf_.get(key); }
  bool decapIntfHas(DecapIntfKey const& key) const { return decapIntf_.isMemberOf(key); }
  U32 decapIntfCount() const { return decapIntf_.count(); }
  auto decapIntfIteratorConst() const { return decapIntf_.iteratorConst(); }
  void decapIntfIs(DecapIntfKey const& key, DecapIntf const& value) {
    Zav::membersIs<"decapIntf">(*this, key, value);
  }
  DecapIntf decapIntfDel(DecapIntfKey const& key) {
    return Zav::membersDel<"decapIntf">(*this, key);
  }
  void decapIntfDelAll() { Zav::membersDelAll<"decapIntf">(*this); }
  void decapIntfNotify(DecapIntfKey const& key) { Zav::notify<"decapIntf">(*this, key); }

  /// A value without an enumerator is kept as it came.
  TunnelType tunnelType() const { return tunnelType_; }
  void tunnelTypeIs(TunnelType type) { Zav::scalarIs<"tunnelType">(*this, type); }
  U16 destinationPort() const { return destinationPort_; }
  void destinationPortIs(U16 port) { Zav::scalarIs<"destinationPort">(*this, port); }
  PayloadType payloadType() const { return payloadType_; }
  void payloadTypeIs(PayloadType type) { Zav::scalarIs<"payloadType">(*this, type); }
  bool dynamic() const { return dynamic_; }
  void dynamicIs(bool dynamic) { Zav::scalarIs<"dynamic">(*this, dynamic); }

 private:
  Zav::HashMap2018<Tivor::IpGenAddr, bool> decapIp_;
  Zav::HashMap2018<DecapIntfKey, DecapIntf> decapIntf_;
  TunnelType tunnelType_ = unknown;
  U16 destinationPort_ = 0;
  PayloadType payloadType_ = unknownPayload;
  bool dynamic_ = false;
};

/// Makes, owns and names decapsulation groups. A group is its child from `decapGroupIs` until it
/// is removed, or the input goes; then it lives on, without a parent, while others hold it.
class ConfigInput : public Zav::Entity {
 public:
  ZAV_ENTITY(ConfigInput);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<ConfigInput>;

  class NotifieeConst : public Zav::NotifieeOf<ConfigInput, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): observers are handed a copy
    virtual void onDecapGroup(Zav::Name /*name*/) {}
    virtual void onDecapGroupzavImmediate() {}
    virtual void onDecapGroup() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::children(258, "decapGroup", &ConfigInput::decapGroup_, &NotifieeConst::onDecapGroup));
  }

  explicit ConfigInput(Zav::Name const& name) : Entity(name) {}

  /// Found by the name that the group had when it was made. Null for none.
  Zav::Ptr<DecapGroup> decapGroup(Zav::Name const& name) const { return decapGroup_.get(name); }
  U32 decapGroupCount() const { return decapGroup_.count(); }
  auto decapGroupIteratorConst() const { return decapGroup_.iteratorConst(); }

  /// The group of that name, made when there is none. Only a new group is notified.
  Zav::Ptr<DecapGroup> decapGroupIs(Zav::Name const& name) {
    return Zav::childIs<"decapGroup">(*this, name);
  }

  /// The removed group, now without a parent, or null.
  Zav::Ptr<DecapGroup> decapGroupDel(Zav::Name const& name) {
    return Zav::membersDel<"decapGroup">(*this, name);
  }
  void decapGroupDelAll() { Zav::membersDelAll<"decapGroup">(*this); }
  void decapGroupNotify(Zav::Name const& name) { Zav::notify<"decapGroup">(*this, name); }

 private:
  Zav::HashMap2018<Zav::Name, Zav::Ptr<DecapGroup>> decapGroup_;
};

/// The groups in force, by name, and whether the configuration is complete. It holds a counted
/// reference to each group and owns none: a group that its input removed stays as it was for as
/// long as the configuration refers to it. It has no name, and peers do not follow it.
class Config : public Zav::Entity {
 public:
  ZAV_ENTITY(Config);

  class NotifieeConst : public Zav::NotifieeOf<Config, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): observers are handed a copy
    virtual void onDecapGroup(Zav::Name /*name*/) {}
    virtual void onDecapGroupzavImmediate() {}
    virtual void onDecapGroup() {}
    virtual void onReady() {}
  };

  static constexpr auto model() {
    using Self = Config;
    return Zav::extending<Zav::Entity>(
        Zav::references(258, "decapGroup", &Self::decapGroup_, &NotifieeConst::onDecapGroup),
        Zav::scalar(259, "ready", &Self::ready_, &NotifieeConst::onReady, Zav::Streaming::local));
  }

  Config() : Entity({}) {}

  /// Under the name that the group had when it was stored. Null for none.
  Zav::Ptr<DecapGroup const> decapGroup(Zav::Name const& name) const {
    return decapGroup_.get(name);
  }
  U32 decapGroupCount() const { return decapGroup_.count(); }
  auto decapGroupIteratorConst() const { return decapGroup_.iteratorConst(); }

  /// Under the group's name, replacing a reference to another group of that name. A null group is
  /// refused with a `Zav::RangeException`.
  void decapGroupIs(Zav::Ptr<DecapGroup const> const& group) {
    Zav::referenceIs<"decapGroup">(*this, group);
  }

  /// The removed reference, or null.
  Zav::Ptr<DecapGroup const> decapGroupDel(Zav::Name const& name) {
    return Zav::membersDel<"decapGroup">(*this, name);
  }
  void decapGroupDelAll() { Zav::membersDelAll<"decapGroup">(*this); }
  void decapGroupNotify(Zav::Name const& name) { Zav::notify<"decapGroup">(*this, name); }

  bool ready() const { return ready_; }
  void readyIs(bool ready) { Zav::scalarIs<"ready">(*this, ready); }

 private:
  Zav::HashMap2018<Zav::Name, Zav::Ptr<DecapGroup const>> decapGroup_;
  bool ready_ = false;
};

inline DecapGroup::NotifieeConst::~NotifieeConst() = default;
inline ConfigInput::NotifieeConst::~NotifieeConst() = default;
inline Config::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<ConfigInput> configInputFactory(Zav::Name const& name);
Zav::Ptr<Config> configFactory();

}  // namespace Tunnel::Decap
