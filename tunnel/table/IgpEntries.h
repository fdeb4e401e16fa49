#pragma once

#include <tunnel/table/EntryRecord.h>
#include <tunnel/table/ViaEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// An MPLS tunnel that follows the IGP's routes, with their metrics and preferences.
class IgpTunnelTableEntryBase : public WithRecord<IgpTunnelTableEntryBase, ViaEntry<MplsVia>> {
 public:
  ZAV_VALUE(IgpTunnelTableEntryBase);

  IgpTunnelTableEntryBase() : IgpTunnelTableEntryBase(TunnelId(), TunnelEntryPref()) {}
  IgpTunnelTableEntryBase(TunnelId const& tunnelId, TunnelEntryPref entryPref)
      : WithRecord(tunnelId, entryPref) {}
  explicit IgpTunnelTableEntryBase(TunnelTableEntry const& head) : WithRecord(head) {}

  U32 igpMetric() const { return igpMetric_; }
  void igpMetricIs(U32 metric) { igpMetric_ = metric; }
  U32 igpMetric2() const { return igpMetric2_; }
  void igpMetric2Is(U32 metric) { igpMetric2_ = metric; }
  U32 igpPref() const { return igpPref_; }
  void igpPrefIs(U32 pref) { igpPref_ = pref; }
  U32 igpPref2() const { return igpPref2_; }
  void igpPref2Is(U32 pref) { igpPref2_ = pref; }

  static constexpr auto model() {
    using Self = IgpTunnelTableEntryBase;
    return Zav::extending<TunnelTableEntry>(
        Zav::constructor<TunnelId, TunnelEntryPref>("tunnelId", "entryPref"),
        viaAttribute(),
        Zav::settable(131, "igpMetric", &Self::igpMetric_),
        Zav::settable(132, "igpMetric2", &Self::igpMetric2_),
        Zav::settable(133, "igpPref", &Self::igpPref_),
        Zav::settable(134, "igpPref2", &Self::igpPref2_),
        Quillo::byteFormFunctions<Self>(135));
  }

 private:
  U32 igpMetric_ = 0;
  U32 igpMetric2_ = 0;
  U32 igpPref_ = 0;
  U32 igpPref2_ = 0;
};

/// A tunnel whose labels LDP distributed.
class LdpTunnelTableEntry : public WithRecord<LdpTunnelTableEntry, IgpTunnelTableEntryBase> {
 public:
  ZAV_VALUE(LdpTunnelTableEntry);

  LdpTunnelTableEntry() : LdpTunnelTableEntry(TunnelId()) {}
  explicit LdpTunnelTableEntry(TunnelId const& tunnelId)
      : WithRecord(tunnelId, TunnelEntryPref::defaultLdpPref()) {}

  static constexpr auto model() {
    return Zav::extending<IgpTunnelTableEntryBase>(
        keyOfTable(),
        Quillo::byteFormFunctions<LdpTunnelTableEntry>(135));
  }
};

/// A segment-routing tunnel, whose labels IS-IS distributed.
class SrTunnelTableEntry : public WithRecord<SrTunnelTableEntry, IgpTunnelTableEntryBase> {
 public:
  ZAV_VALUE(SrTunnelTableEntry);

  SrTunnelTableEntry() : SrTunnelTableEntry(TunnelId()) {}
  explicit SrTunnelTableEntry(TunnelId const& tunnelId)
      : WithRecord(tunnelId, TunnelEntryPref::defaultSrPref()) {}

  static constexpr auto model() {
    return Zav::extending<IgpTunnelTableEntryBase>(
        keyOfTable(),
        Quillo::byteFormFunctions<SrTunnelTableEntry>(135));
  }
};

static_assert(Zav::sharedLayout<IgpTunnelTableEntryBase, 34880> &&
              Zav::sharedLayout<LdpTunnelTableEntry, 34880> &&
              Zav::sharedLayout<SrTunnelTableEntry, 34880>);

}  // namespace Tunnel::TunnelTable
