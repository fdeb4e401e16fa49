#pragma once

// Which nexthop group serves each tunnel endpoint prefix: as configured, in a named input that
// peers follow, and as a configuration that stays in its process.

#include <utility>

#include <tivor/IpAddr.h>
#include <tunnel/fib/KeyedEntries.h>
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
class ConfigInput : public KeyedEntries<ConfigInput, NexthopGroupTunnelConfigEntry,
                                        &NexthopGroupTunnelConfigEntry::tep, "tep"> {
 public:
  ZAV_ENTITY(ConfigInput);

  /// The observer through which a peer follows the input.
  class Notifiee : public NotifieeConst {};

  explicit ConfigInput(Zav::Name const& name) : KeyedEntries(name) {}
};

/// The same collection without a name, which only observers in its own process hear of.
class Config
    : public KeyedEntries<Config, NexthopGroupTunnelConfigEntry,
                          &NexthopGroupTunnelConfigEntry::tep, "tep", Zav::Streaming::local> {
 public:
  ZAV_ENTITY(Config);

  Config() : KeyedEntries(Zav::Name()) {}
};

Zav::Ptr<ConfigInput> configInputFactory(Zav::Name const& name);
Zav::Ptr<Config> configFactory();

}  // namespace Tunnel::NexthopGroup
