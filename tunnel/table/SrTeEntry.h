#pragma once

#include <brel/Dump.h>
#include <tunnel/table/EntryRecord.h>
#include <tunnel/table/ViaEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// One segment list of an SR-TE policy: an explicit path, as the label stack of each via.
class SrTeSegmentListTunnelTableEntry
    : public WithRecord<SrTeSegmentListTunnelTableEntry, ViaEntry<MplsVia>> {
 public:
  ZAV_VALUE(SrTeSegmentListTunnelTableEntry);

  SrTeSegmentListTunnelTableEntry() : SrTeSegmentListTunnelTableEntry(TunnelId()) {}
  explicit SrTeSegmentListTunnelTableEntry(TunnelId const& tunnelId)
      : WithRecord(tunnelId, TunnelEntryPref::invalidPref()) {}
  explicit SrTeSegmentListTunnelTableEntry(TunnelTableEntry const& head) : WithRecord(head) {}

  /// Stops with `Zav::RangeException` at a via whose label stack is deeper than one can be.
  void dumpState(Zav::Ptr<Brel::DumpContext const> const& dumpCtx, U32 indentCount) const;

  static constexpr auto model() {
    using Self = SrTeSegmentListTunnelTableEntry;
    return Zav::extending<TunnelTableEntry>(
        keyOfTable(),
        viaAttribute(),
        Zav::function(131, "dumpState", &Self::dumpState, "dumpCtx", "indentCount"),
        Quillo::byteFormFunctions<Self>(132));
  }
};

static_assert(Zav::sharedLayout<SrTeSegmentListTunnelTableEntry, 34864>);

}  // namespace Tunnel::TunnelTable
