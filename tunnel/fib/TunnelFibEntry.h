#pragma once

#include <quillo/ByteForm.h>
#include <quillo/PodArray.h>
#include <tunnel/basic/TunnelId.h>
#include <tunnel/basic/Via.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelFib {

ZAV_FORMS;

/// A position among a FIB entry's vias.
class TunnelViaIndex : public Zav::ArrayIndex<TunnelViaIndex, U16, U16{512}> {
 public:
  ZAV_VALUE(TunnelViaIndex);
  using ArrayIndex::ArrayIndex;

  static constexpr auto model() { return Zav::attributes(ArrayIndex::model(), Zav::unstreamed()); }
};

/// A resolved tunnel, as forwarding uses it: its primary vias, and the backup vias for when those
/// cannot be used.
class TunnelFibEntry {
 public:
  ZAV_VALUE(TunnelFibEntry);

  using TunnelId = TunnelTable::TunnelId;
  using TunnelVia = TunnelTable::TunnelVia;
  using Vias = Quillo::PodArray<TunnelVia, TunnelViaIndex, TunnelViaIndex::maxSize()>;

  TunnelFibEntry() : TunnelFibEntry(TunnelId()) {}
  explicit TunnelFibEntry(TunnelId const& tunnelId) : tunnelId_(tunnelId) {}

  TunnelId tunnelId() const { return tunnelId_; }
  TunnelId key() const { return tunnelId_; }
  bool arePrimaryViasUsable() const { return arePrimaryViasUsable_; }
  void arePrimaryViasUsableIs(bool usable) { arePrimaryViasUsable_ = usable; }

  TunnelVia tunnelVia(TunnelViaIndex index) const { return primary_.get(index); }
  bool tunnelViaHas(TunnelViaIndex index) const { return primary_.isMemberOf(index); }
  U32 tunnelViaCount() const { return primary_.count(); }
  Vias::IteratorConst tunnelViaIteratorConst() const { return primary_.iteratorConst(); }
  Vias::Iterator tunnelViaIterator() { return primary_.iterator(); }
  void tunnelViaIs(TunnelViaIndex index, TunnelVia const& via) { primary_.set(index, via); }
  TunnelVia tunnelViaDel(TunnelViaIndex index) { return primary_.remove(index); }
  TunnelVia tunnelViaDel(Vias::Iterator const& position) { return primary_.remove(position); }
  void tunnelViaDelAll() { primary_.removeAll(); }

  TunnelVia backupTunnelVia(TunnelViaIndex index) const { return backup_.get(index); }
  bool backupTunnelViaHas(TunnelViaIndex index) const { return backup_.isMemberOf(index); }
  U32 backupTunnelViaCount() const { return backup_.count(); }
  Vias::IteratorConst backupTunnelViaIteratorConst() const { return backup_.iteratorConst(); }
  Vias::Iterator backupTunnelViaIterator() { return backup_.iterator(); }
  void backupTunnelViaIs(TunnelViaIndex index, TunnelVia const& via) { backup_.set(index, via); }
  TunnelVia backupTunnelViaDel(TunnelViaIndex index) { return backup_.remove(index); }
  TunnelVia backupTunnelViaDel(Vias::Iterator const& position) { return backup_.remove(position); }
  void backupTunnelViaDelAll() { backup_.removeAll(); }

  // The record in shared memory; see <quillo/ByteForm.h>.
  void serialize(Zav::VoidPtr buf) const;
  U32 serializeLen() const;
  void deserialize(Zav::VoidPtrConst buf, U32 serializedLen);
  U32 deserializeLen(Zav::VoidPtrConst buf, U32 serializedLen) const;

  /// The entry on one line, for a trace.
  Zav::String pondoString() const;

  static constexpr auto model() {
    return Zav::attributes(
        Zav::unstreamed(),
        Zav::argument(2, "tunnelId", &TunnelFibEntry::tunnelId_),
        Zav::computed(3, "key", &TunnelFibEntry::key),
        Zav::settable(4, "arePrimaryViasUsable", &TunnelFibEntry::arePrimaryViasUsable_),
        Zav::collection(5, "tunnelVia", &TunnelFibEntry::primary_),
        Zav::collection(6, "backupTunnelVia", &TunnelFibEntry::backup_),
        Quillo::byteFormFunctions<TunnelFibEntry>(7),
        Zav::function(11, "pondoString", &TunnelFibEntry::pondoString));
  }

 private:
  TunnelId tunnelId_;
  Zav::Flag arePrimaryViasUsable_ = true;
  Zav::Padding<3> padding_;
  Vias primary_;
  Vias backup_;
};

static_assert(Zav::sharedLayout<TunnelFibEntry, 32788>);

}  // namespace Tunnel::TunnelFib
