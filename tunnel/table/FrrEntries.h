#pragma once

#include <tunnel/basic/Via.h>
#include <tunnel/table/TunnelTableEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// A tunnel that fast reroute protects: one via, and a bypass for when that cannot be used.
class FrrTunnelTableEntry : public TunnelTableEntry {
 public:
  ZAV_VALUE(FrrTunnelTableEntry);

  FrrTunnelTableEntry() : FrrTunnelTableEntry(TunnelId()) {}
  explicit FrrTunnelTableEntry(TunnelId const& tunnelId)
      : TunnelTableEntry(tunnelId, TunnelEntryPref::invalidPref()) {}

  MplsVia via() const { return via_; }
  void viaIs(MplsVia const& via) { via_ = via; }
  MplsVia bypassVia() const { return bypassVia_; }
  void bypassViaIs(MplsVia const& via) { bypassVia_ = via; }
  bool isPrimaryViaUsable() const { return isPrimaryViaUsable_; }
  void isPrimaryViaUsableIs(bool usable) { isPrimaryViaUsable_ = usable; }

  /// By the head, then by the attributes here in turn.
  bool operator<(FrrTunnelTableEntry const& other) const;

  static constexpr auto model() {
    using Self = FrrTunnelTableEntry;
    return Zav::extending<TunnelTableEntry>(
        Zav::settable(130, "via", &Self::via_),
        Zav::settable(131, "bypassVia", &Self::bypassVia_),
        Zav::settable(132, "isPrimaryViaUsable", &Self::isPrimaryViaUsable_));
  }

 private:
  MplsVia via_;
  MplsVia bypassVia_;
  Zav::Flag isPrimaryViaUsable_;
  Zav::Padding<3> padding_;
};

/// The entry of one source's table. Its parser reads a preference but does not keep it, which
/// callers may rely on; the attribute log does keep it.
class FrrSourceEntry : public FrrTunnelTableEntry {
 public:
  static constexpr auto model() {
    return Zav::extending<FrrTunnelTableEntry>(keyOfTable(),
                                               Zav::afterParsing(&FrrSourceEntry::forgetPref));
  }

 protected:
  explicit FrrSourceEntry(TunnelId const& tunnelId) : FrrTunnelTableEntry(tunnelId) {}

 private:
  void forgetPref() { entryPrefIs(TunnelEntryPref::invalidPref()); }
};

/// A tunnel that RSVP-TE signalled.
class RsvpTunnelTableEntry : public FrrSourceEntry {
 public:
  ZAV_VALUE(RsvpTunnelTableEntry);

  RsvpTunnelTableEntry() : RsvpTunnelTableEntry(TunnelId()) {}
  explicit RsvpTunnelTableEntry(TunnelId const& tunnelId) : FrrSourceEntry(tunnelId) {}
};

/// A segment-routing tunnel with a topology-independent loop-free alternate as its bypass.
class TiLfaTunnelTableEntry : public FrrSourceEntry {
 public:
  ZAV_VALUE(TiLfaTunnelTableEntry);

  TiLfaTunnelTableEntry() : TiLfaTunnelTableEntry(TunnelId()) {}
  explicit TiLfaTunnelTableEntry(TunnelId const& tunnelId) : FrrSourceEntry(tunnelId) {}
};

static_assert(Zav::sharedLayout<RsvpTunnelTableEntry, 184> &&
              Zav::sharedLayout<TiLfaTunnelTableEntry, 184>);

}  // namespace Tunnel::TunnelTable
