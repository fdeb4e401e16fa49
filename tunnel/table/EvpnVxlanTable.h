#pragma once

#include <tunnel/table/EvpnVxlanEntry.h>
#include <tunnel/table/SharedTable.h>

namespace Tunnel::TunnelTable {

class EvpnVxlanTunnelTable;

/// The handler of the index allocator, which the table's observers hear ahead of its entries.
class EvpnVxlanIndexNotifieeConst
    : public Zav::NotifieeOf<EvpnVxlanTunnelTable, TunnelTableBase::NotifieeConst> {
 public:
  virtual void onLastAllocatedId() {}
};

/// Where EVPN publishes its VXLAN tunnels. It also hands out their indices, and names the kernel
/// interface of each ("t0x" and the index in hexadecimal). The allocator lives in this process
/// alone: a writer that restarts starts again from 0 unless its owner restores it.
class EvpnVxlanTunnelTable
    : public SharedTunnelTable<EvpnVxlanTunnelTable, EvpnVxlanTunnelEntry, TunnelTableBase,
                               evpnVxlanTunnel, evpnVxlanTunnelTable, &EvpnVxlanTunnelEntry::key,
                               EvpnVxlanIndexNotifieeConst> {
 public:
  ZAV_ENTITY(EvpnVxlanTunnelTable);

  static constexpr auto model() {
    using Self = EvpnVxlanTunnelTable;
    return Zav::extending<TunnelTableBase>(
        Zav::counter(386,
                     "lastAllocatedId",
                     &Self::lastAllocatedId_,
                     &NotifieeConst::onLastAllocatedId,
                     Zav::Streaming::local),
        Zav::constant(387, "maxId", &maxId),
        Zav::function(388, "newId", &Self::newId),
        Zav::function(389, "newTunnelId", &Self::newTunnelId),
        Zav::function(390, "tunKernelIntfName", &tunKernelIntfName, "tunnelIndex"),
        Zav::function(391, "tunKernelIntfTunnelId", &tunKernelIntfTunnelId, "tunKernelIntfName"),
        Zav::function(392, "isValidEvpnIntf", &isValidEvpnIntf, "intfId"),
        entryAttribute(393),
        entryControlAttribute(394));
  }

  using SharedTunnelTable::SharedTunnelTable;

  Id64 lastAllocatedId() const { return lastAllocatedId_; }
  void lastAllocatedIdIs(Id64 const& id) { Zav::scalarIs<"lastAllocatedId">(*this, id); }
  Id64 lastAllocatedIdInc(Id64 const& amount) {
    return Zav::counterInc<"lastAllocatedId">(*this, amount);
  }

  static constexpr U64 maxId() { return 0xFFFFFFFF; }

  /// The next index, from 1 up to `maxId()`; after that, `Zav::RangeException`.
  Id64 newId();
  TunnelId newTunnelId();

  static Zav::String tunKernelIntfName(TunnelId const& tunnelIndex);

  /// The tunnel of a name that `tunKernelIntfName` made; the null id for any other name.
  static TunnelId tunKernelIntfTunnelId(Zav::String const& tunKernelIntfName);

  /// Whether the interface is the dynamic tunnel interface of an EVPN tunnel.
  static bool isValidEvpnIntf(Tivor::IntfId intfId);

 private:
  Id64 lastAllocatedId_;
};

Zav::Ptr<EvpnVxlanTunnelTable> evpnVxlanTunnelTableFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
