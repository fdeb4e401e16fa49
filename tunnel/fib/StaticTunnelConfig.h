#pragma once

// The static tunnels that an operator configures by name: each one's endpoint prefix and its
// primary and backup MPLS via.

#include <utility>

#include <tivor/IpAddr.h>
#include <tunnel/basic/Via.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>
#include <zav/value/Value.h>

namespace Tunnel::Static {

ZAV_FORMS;

/// One configured static tunnel. Its name is its key in the configuration, so it is fixed.
class StaticTunnelConfigEntry {
 public:
  ZAV_VALUE(StaticTunnelConfigEntry);

  using MplsVia = TunnelTable::MplsVia;

  StaticTunnelConfigEntry() = default;
  explicit StaticTunnelConfigEntry(Zav::String name) : name_(std::move(name)) {}

  Zav::String name() const { return name_; }
  Tivor::IpGenPrefix tep() const { return tep_; }
  void tepIs(Tivor::IpGenPrefix const& tep) { tep_ = tep; }
  MplsVia via() const { return via_; }
  void viaIs(MplsVia const& via) { via_ = via; }
  MplsVia backupVia() const { return backupVia_; }
  void backupViaIs(MplsVia const& via) { backupVia_ = via; }

  static constexpr auto model() {
    using Self = StaticTunnelConfigEntry;
    return Zav::attributes(Zav::argument(2, "name", &Self::name_),
                           Zav::settable(3, "tep", &Self::tep_),
                           Zav::settable(4, "via", &Self::via_),
                           Zav::settable(5, "backupVia", &Self::backupVia_));
  }

 private:
  Zav::String name_;
  Tivor::IpGenPrefix tep_;
  MplsVia via_;
  MplsVia backupVia_;
};

/// The configured static tunnels, each under its own name.
class Config : public Zav::Entity {
 public:
  ZAV_ENTITY(Config);

  class NotifieeConst : public Zav::NotifieeOf<Config, Zav::Entity::NotifieeConst> {
   public:
    virtual void onEntry(Zav::String const& /*name*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  /// The observer through which a peer follows the configuration.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::keyedMembers(258,
                                                         "entry",
                                                         "name",
                                                         &Config::entry_,
                                                         &NotifieeConst::onEntry,
                                                         &StaticTunnelConfigEntry::name));
  }

  explicit Config(Zav::Name const& name) : Entity(name) {}

  /// The entry of the empty name, for a name without one.
  StaticTunnelConfigEntry entry(Zav::String const& name) const { return entry_.get(name); }
  bool entryHas(Zav::String const& name) const { return entry_.isMemberOf(name); }
  U32 entryCount() const { return entry_.count(); }
  auto entryIteratorConst() const { return entry_.iteratorConst(); }

  /// Stores the entry under its own name.
  void entryIs(StaticTunnelConfigEntry const& entry) { Zav::membersIs<"entry">(*this, entry); }

  /// The removed entry, or the entry of the empty name.
  StaticTunnelConfigEntry entryDel(Zav::String const& name) {
    return Zav::membersDel<"entry">(*this, name);
  }
  void entryDelAll() { Zav::membersDelAll<"entry">(*this); }
  void entryNotify(Zav::String const& name) { Zav::notify<"entry">(*this, name); }

 private:
  Zav::HashMap2018<Zav::String, StaticTunnelConfigEntry> entry_;
};

Zav::Ptr<Config> configFactory(Zav::Name const& name);

}  // namespace Tunnel::Static
