#pragma once

#include <quillo/PodArray.h>
#include <tunnel/basic/Via.h>
#include <tunnel/table/TunnelTableEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// A position among an entry's vias.
class ViaIndex : public Zav::ArrayIndex<ViaIndex, U16, U32{512}> {
 public:
  ZAV_VALUE(ViaIndex);
  using ArrayIndex::ArrayIndex;
};

/// The head followed by up to 512 vias: what most entry types start with.
///
/// These entries run to tens of kilobytes, of which only the used slots are ever touched. To keep
/// it so, each gives its default constructor a body: under `= default`, `T()` would zero them all.
template <typename ViaType>
class ViaEntry : public TunnelTableEntry {
 public:
  using Vias = Quillo::PodArray<ViaType, ViaIndex, ViaIndex::maxSize()>;

  ViaType via(ViaIndex index) const { return via_.get(index); }
  bool viaHas(ViaIndex index) const { return via_.isMemberOf(index); }
  U32 viaCount() const { return via_.count(); }
  typename Vias::IteratorConst viaIteratorConst() const { return via_.iteratorConst(); }
  typename Vias::Iterator viaIterator() { return via_.iterator(); }
  void viaIs(ViaIndex index, ViaType const& via) { via_.set(index, via); }
  ViaType viaDel(ViaIndex index) { return via_.remove(index); }
  ViaType viaDel(typename Vias::Iterator const& position) { return via_.remove(position); }
  void viaDelAll() { via_.removeAll(); }

 protected:
  explicit ViaEntry(TunnelTableEntry const& head) : TunnelTableEntry(head) {}
  ViaEntry(TunnelId const& tunnelId, TunnelEntryPref entryPref)
      : TunnelTableEntry(tunnelId, entryPref) {}

  static constexpr auto viaAttribute() { return Zav::collection(130, "via", &ViaEntry::via_); }

 private:
  Vias via_;
};

}  // namespace Tunnel::TunnelTable
