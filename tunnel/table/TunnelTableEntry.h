#pragma once

#include <tivor/IpAddr.h>
#include <tunnel/basic/TunnelId.h>
#include <tunnel/table/EntryPref.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// What every source says about a tunnel, and the head of every table's entries: its id, the
/// endpoint that it reaches (`tep`), the tunnel over which it resolves, if any, and its preference.
class TunnelTableEntry {
 public:
  ZAV_VALUE(TunnelTableEntry);

  TunnelTableEntry() = default;
  TunnelTableEntry(TunnelId const& tunnelId, TunnelEntryPref entryPref)
      : tunnelId_(tunnelId), entryPref_(entryPref) {}

  TunnelId tunnelId() const { return tunnelId_; }
  Tivor::IpGenPrefix tep() const { return tep_; }
  void tepIs(Tivor::IpGenPrefix const& tep) { tep_ = tep; }
  TunnelId nexthopTunnelId() const { return nexthopTunnelId_; }
  void nexthopTunnelIdIs(TunnelId const& tunnelId) { nexthopTunnelId_ = tunnelId; }
  TunnelEntryPref entryPref() const { return entryPref_; }
  void entryPrefIs(TunnelEntryPref entryPref) { entryPref_ = entryPref; }

  /// The preferred entry first: by `entryPref`, then by the default preference of its tunnel type,
  /// then by the rest of the head. Raises `Zav::InternalException` if either type has no name.
  bool operator<(TunnelTableEntry const& other) const;

  static constexpr auto model() {
    return Zav::attributes(Zav::constructor<TunnelId, TunnelEntryPref>("tunnelId", "entryPref"),
                           Zav::argument(2, "tunnelId", &TunnelTableEntry::tunnelId_),
                           Zav::settable(3, "tep", &TunnelTableEntry::tep_),
                           Zav::settable(4, "nexthopTunnelId", &TunnelTableEntry::nexthopTunnelId_),
                           Zav::settable(5, "entryPref", &TunnelTableEntry::entryPref_));
  }

 protected:
  /// For the model of a table's own entry type, whose string form does not repeat the table's key.
  static constexpr auto keyOfTable() {
    return Zav::redeclared(2, "tunnelId", &TunnelTableEntry::tunnelId);
  }

 private:
  TunnelId tunnelId_;
  Tivor::IpGenPrefix tep_;
  TunnelId nexthopTunnelId_;
  TunnelEntryPref entryPref_ = TunnelEntryPref::invalidPref();
  Zav::Padding<3> padding_;
};

static_assert(Zav::sharedLayout<TunnelTableEntry, 44>);

}  // namespace Tunnel::TunnelTable
