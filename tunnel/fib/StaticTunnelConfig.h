#pragma once

// The static tunnels that an operator configures by name: each one's endpoint prefix and its
// primary and backup MPLS via.

#include <utility>

#include <tivor/IpAddr.h>
#include <tunnel/basic/Via.h>
#include <tunnel/fib/KeyedEntries.h>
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

/// The configured static tunnels, each under its own name; an absent name gives the entry of the
/// empty name.
class Config : public KeyedEntries<Config, StaticTunnelConfigEntry, &StaticTunnelConfigEntry::name,
                                   "name", Zav::Streaming::streamed, Zav::String> {
 public:
  ZAV_ENTITY(Config);

  /// The observer through which a peer follows the configuration.
  class Notifiee : public NotifieeConst {};

  explicit Config(Zav::Name const& name) : KeyedEntries(name) {}
};

Zav::Ptr<Config> configFactory(Zav::Name const& name);

}  // namespace Tunnel::Static
