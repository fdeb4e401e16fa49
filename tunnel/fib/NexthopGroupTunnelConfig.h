#pragma once

// Which nexthop group serves each tunnel endpoint prefix: as configured, in a named input that
// peers follow, and as a configuration that stays in its process.

#include <utility>

#include <tivor/IpAddr.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>
#include <zav/value/Value.h>

namespace Tunnel::NexthopGroup {

ZAV_FORMS;

/// One configured tunnel. Its prefix is its key in the collections, so it is fixed.
class NexthopGroupTunnelConfigEntry {
 public:
  ZAV_VALUE(NexthopGroupTunnelConfigEntry);

  NexthopGroupTunnelConfigEntry() = default;
  explicit NexthopGroupTunnelConfigEntry(Tivor::IpGenPrefix const& tep) : tep_(tep) {}

  Tivor::IpGenPrefix tep() const { return tep_; }
  Zav::String nhgName() const { return nhgName_; }
  void nhgNameIs(Zav::String nhgName) { nhgName_ = std::move(nhgName); }

  static constexpr auto model() {
    using Self = NexthopGroupTunnelConfigEntry;
    return Zav::attributes(Zav::argument(2, "tep", &Self::tep_),
                           Zav::settable(3, "nhgName", &Self::nhgName_));
  }

 private:
  Tivor::IpGenPrefix tep_;
  Zav::String nhgName_;
};

/// The configured tunnels, each under its own prefix, as their source gives them to peers.
class ConfigInput : public Zav::Entity {
 public:
  ZAV_ENTITY(ConfigInput);

  class NotifieeConst : public Zav::NotifieeOf<ConfigInput, Zav::Entity::NotifieeConst> {
   public:
    virtual void onEntry(Tivor::IpGenPrefix const& /*tep*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  /// The observer through which a peer follows the input.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::keyedMembers(258,
                                                         "entry",
                                                         "tep",
                                                         &ConfigInput::entry_,
                                                         &NotifieeConst::onEntry,
                                                         &NexthopGroupTunnelConfigEntry::tep));
  }

  explicit ConfigInput(Zav::Name const& name) : Entity(name) {}

  /// The default entry for a prefix without one.
  NexthopGroupTunnelConfigEntry entry(Tivor::IpGenPrefix const& tep) const {
    return entry_.get(tep);
  }
  bool entryHas(Tivor::IpGenPrefix const& tep) const { return entry_.isMemberOf(tep); }
  U32 entryCount() const { return entry_.count(); }
  auto entryIteratorConst() const { return entry_.iteratorConst(); }

  /// Stores the entry under its own prefix.
  void entryIs(NexthopGroupTunnelConfigEntry const& entry) {
    Zav::membersIs<"entry">(*this, entry);
  }

  /// The removed entry, or the default one.
  NexthopGroupTunnelConfigEntry entryDel(Tivor::IpGenPrefix const& tep) {
    return Zav::membersDel<"entry">(*this, tep);
  }
  void entryDelAll() { Zav::membersDelAll<"entry">(*this); }
  void entryNotify(Tivor::IpGenPrefix const& tep) { Zav::notify<"entry">(*this, tep); }

 private:
  Zav::HashMap2018<Tivor::IpGenPrefix, NexthopGroupTunnelConfigEntry> entry_;
};

/// The same collection without a name, which only observers in its own process hear of.
class Config : public Zav::Entity {
 public:
  ZAV_ENTITY(Config);

  class NotifieeConst : public Zav::NotifieeOf<Config, Zav::Entity::NotifieeConst> {
   public:
    virtual void onEntry(Tivor::IpGenPrefix const& /*tep*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(Zav::keyedMembers(258,
                                                         "entry",
                                                         "tep",
                                                         &Config::entry_,
                                                         &NotifieeConst::onEntry,
                                                         &NexthopGroupTunnelConfigEntry::tep,
                                                         Zav::Streaming::local));
  }

  Config() : Entity(Zav::Name()) {}

  /// The default entry for a prefix without one.
  NexthopGroupTunnelConfigEntry entry(Tivor::IpGenPrefix const& tep) const {
    return entry_.get(tep);
  }
  bool entryHas(Tivor::IpGenPrefix const& tep) const { return entry_.isMemberOf(tep); }
  U32 entryCount() const { return entry_.count(); }
  auto entryIteratorConst() const { return entry_.iteratorConst(); }

  /// Stores the entry under its own prefix.
  void entryIs(NexthopGroupTunnelConfigEntry const& entry) {
    Zav::membersIs<"entry">(*this, entry);
  }

  /// The removed entry, or the default one.
  NexthopGroupTunnelConfigEntry entryDel(Tivor::IpGenPrefix const& tep) {
    return Zav::membersDel<"entry">(*this, tep);
  }
  void entryDelAll() { Zav::membersDelAll<"entry">(*this); }
  void entryNotify(Tivor::IpGenPrefix const& tep) { Zav::notify<"entry">(*this, tep); }

 private:
  Zav::HashMap2018<Tivor::IpGenPrefix, NexthopGroupTunnelConfigEntry> entry_;
};

Zav::Ptr<ConfigInput> configInputFactory(Zav::Name const& name);
Zav::Ptr<Config> configFactory();

}  // namespace Tunnel::NexthopGroup
