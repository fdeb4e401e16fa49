#pragma once

#include <tunnel/table/TunnelTableEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// A tunnel whose next hops are those of a nexthop group.
class NexthopGroupTunnelTableEntry : public TunnelTableEntry {
 public:
  ZAV_VALUE(NexthopGroupTunnelTableEntry);

  NexthopGroupTunnelTableEntry() : NexthopGroupTunnelTableEntry(TunnelId()) {}
  explicit NexthopGroupTunnelTableEntry(TunnelId const& tunnelId)
      : TunnelTableEntry(tunnelId, TunnelEntryPref::defaultNexthopGroupPref()) {}

  U32 nhgId() const { return nhgId_; }
  void nhgIdIs(U32 nhgId) { nhgId_ = nhgId; }

  static constexpr auto model() {
    return Zav::extending<TunnelTableEntry>(
        keyOfTable(),
        Zav::settable(130, "nhgId", &NexthopGroupTunnelTableEntry::nhgId_));
  }

 private:
  U32 nhgId_ = 0;
};

static_assert(Zav::sharedLayout<NexthopGroupTunnelTableEntry, 48>);

}  // namespace Tunnel::TunnelTable
