/*
 * Defines the row of the static tunnel table, which adds a second via collection and a name to the
 * common entry. Both are held in the row itself, because the row lies in shared memory. The
 * setters change only the object they are called on; a row reaches observers through the table's
 * entryIs, or through entryCommit after a write in place.
 */
#pragma once

#include <quillo/PodArray.h>
#include <tunnel/table/EntryRecord.h>
#include <tunnel/table/ViaEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// A position in a static tunnel's name.
class NameIndex : public Zav::ArrayIndex<NameIndex, U8, U32{128}> {
 public:
  ZAV_VALUE(NameIndex);
  using ArrayIndex::ArrayIndex;

  U32 hash() const { return Zav::mixedHash(value()); }

  static constexpr auto model() {
    // Id 6 adds hash to the attributes that ArrayIndex already describes.
    return Zav::attributes(ArrayIndex::model(), Zav::function(6, "hash", &NameIndex::hash));
  }
};

/// An MPLS tunnel that an operator configured and named, with its primary and its backup vias.
class StaticTunnelTableEntry
    : public WithRecord<StaticTunnelTableEntry, ViaEntry<MplsVia>, withNameAndBackupViaColl> {
 public:
  ZAV_VALUE(StaticTunnelTableEntry);

  using NameBytes = Quillo::PodArray<U8, NameIndex, NameIndex::maxSize()>;

  // Delegates with the null tunnel id, so even an empty entry carries the default static
  // preference.
  StaticTunnelTableEntry() : StaticTunnelTableEntry(TunnelId()) {}
  explicit StaticTunnelTableEntry(TunnelId const& tunnelId)
      : WithRecord(tunnelId, TunnelEntryPref::defaultStaticPref()) {}
  // Sets no preference of its own; the head is passed on as it is.
  explicit StaticTunnelTableEntry(TunnelTableEntry const& head) : WithRecord(head) {}

  MplsVia backupVia(ViaIndex index) const { return backupVia_.get(index); }
  bool backupViaHas(ViaIndex index) const { return backupVia_.isMemberOf(index); }
  U32 backupViaCount() const { return backupVia_.count(); }
  Vias::IteratorConst backupViaIteratorConst() const { return backupVia_.iteratorConst(); }
  Vias::Iterator backupViaIterator() { return backupVia_.iterator(); }
  // Touches the backup collection only: backup 0 and primary 0 share an index type but are
  // separate vias.
  void backupViaIs(ViaIndex index, MplsVia const& via) { backupVia_.set(index, via); }
  MplsVia backupViaDel(ViaIndex index) { return backupVia_.remove(index); }
  MplsVia backupViaDel(Vias::Iterator const& position) { return backupVia_.remove(position); }
  void backupViaDelAll() { backupVia_.removeAll(); }

  U8 name(NameIndex index) const { return name_.get(index); }
  bool nameHas(NameIndex index) const { return name_.isMemberOf(index); }
  U32 nameCount() const { return name_.count(); }
  NameBytes::IteratorConst nameIteratorConst() const { return name_.iteratorConst(); }
  NameBytes::Iterator nameIterator() { return name_.iterator(); }
  void nameIs(NameIndex index, U8 byte) { name_.set(index, byte); }
  U8 nameDel(NameIndex index) { return name_.remove(index); }
  U8 nameDel(NameBytes::Iterator const& position) { return name_.remove(position); }
  void nameDelAll() { name_.removeAll(); }

  Zav::String getName() const;

  /// Keeps the first 128 bytes and drops the rest without a word.
  void setName(Zav::String const& name);

  static constexpr auto model() {
    using Self = StaticTunnelTableEntry;
    // Ids must not collide: the four attributes here take 131 to 134, and the byte-form functions
    // start at 135. Another attribute before them moves that start.
    return Zav::extending<TunnelTableEntry>(
        keyOfTable(),
        viaAttribute(),
        Zav::collection(131, "backupVia", &Self::backupVia_),
        Zav::collection(132, "name", &Self::name_),
        Zav::function(133, "getName", &Self::getName),
        Zav::function(134, "setName", &Self::setName, "name_str"),
        Quillo::byteFormFunctions<Self>(135));
  }

 private:
  Vias backupVia_;
  // Its count is the length of the name; getName relies on it.
  NameBytes name_;
};

// Processes share these rows, so they must agree on the layout; a member added, resized or moved
// can stop the build here.
static_assert(Zav::sharedLayout<StaticTunnelTableEntry, 69816>);

}  // namespace Tunnel::TunnelTable
