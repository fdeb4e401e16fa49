#pragma once

// The pattern of the thirteen tables in which the sources of tunnels publish them: an entity whose
// collection "entry" lies in shared memory, with one writer process and any number of readers.

#include <brel/Dump.h>
#include <tunnel/table/TableBases.h>
#include <zavpondo/SharedCollection.h>

namespace Tunnel::TunnelTable {

/// The depth of an entity type below `Zav::Entity`, which its own attribute ids start from.
template <typename T>
constexpr Zav::AttributeId firstIdOf() {
  if constexpr (std::same_as<T, Zav::Entity>) {
    return 130;
  } else {
    return firstIdOf<Zav::BaseOf<T>>() + 128;
  }
}

/// `Self` is the table, `Entry` its row and `Base` the table base it derives from. Its model is
/// `entry` then `entryControl`; a table with attributes of its own lists them around these, and
/// the handlers of those that come first are in `Leading`, from which the table's observer class
/// derives.
template <typename Self, typename Entry, typename Base, TunnelType type, TunnelTableIdentifier id,
          auto keyOf = &Entry::tunnelId,
          typename Leading = Zav::NotifieeOf<Self, typename Base::NotifieeConst>>
class SharedTunnelTable : public Base {
 public:
  using Entries = ZavPondo::ZavPondoMap<Entry, keyOf>;

  class NotifieeConst : public Leading {
   public:
    virtual void onEntry(TunnelId const& /*key*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  static constexpr auto entryAttribute(Zav::AttributeId attributeId) {
    return ZavPondo::sharedMembers(attributeId,
                                   "entry",
                                   keyName(),
                                   &SharedTunnelTable::entry_,
                                   &NotifieeConst::onEntry,
                                   &NotifieeConst::onEntryzavImmediate,
                                   &SharedTunnelTable::entryIs,
                                   &SharedTunnelTable::entryDel);
  }
  static constexpr auto entryControlAttribute(Zav::AttributeId attributeId) {
    return Zav::function(attributeId, "entryControl", &SharedTunnelTable::entryControl);
  }
  static constexpr auto model() {
    constexpr Zav::AttributeId first = firstIdOf<Base>() + 128;
    return Zav::extending<Base>(entryAttribute(first), entryControlAttribute(first + 1));
  }

  // `Self` is not built yet, so the binding is given this level, which declares its handlers.
  explicit SharedTunnelTable(Zav::Name const& name) : Base(name) {
    entry_.entity("entry",
                  this,
                  &SharedTunnelTable::entryNotify,
                  &SharedTunnelTable::entryNotifyCollection,
                  &SharedTunnelTable::entryNotifyMountStatus);
    if constexpr (!std::derived_from<Base, L3IntfTunnelTableBase>) {
      TunnelTableBase::tableTypeIs(type);
    }
    TunnelTableBase::tunnelTableIdIs(id);
  }

  // Reading, in the writer and in readers alike.
  Entry entry(TunnelId const& key) const {
    bool found = false;
    return entry_.safeLookup(key, found);
  }
  bool entryHas(TunnelId const& key) const { return entry_.isMemberOf(key); }
  U32 entryCount() const { return entry_.count(); }
  typename Entries::IteratorConst entryIteratorConst() const { return entry_.iteratorConst(); }
  typename Entries::IteratorConst entryIteratorConst(TunnelId const& key) const {
    return entry_.iteratorConst(key);
  }
  Zav::Ptr<ZavPondo::CollectionControl> entryControl() const { return entry_.control(); }

  /// Writes, counts and notifies, also when an equal entry is stored.
  void entryIs(Entry const& entry) { ZavPondo::sharedIs<"entry">(self(), entry); }

  /// The write alone.
  void newEntry(Entry const& entry) { ZavPondo::sharedNew<"entry">(self(), entry); }

  /// An entry to prepare in place and then publish with `entryCommit`.
  Entry& entryDirectWrite(TunnelId const& key) { return entry_.directEntry(key); }
  void entryCommit(Entry const* entry) { ZavPondo::sharedCommit<"entry">(self(), entry); }

  /// The removed entry, or the one that the null tunnel id builds.
  Entry entryDel(TunnelId const& key) { return ZavPondo::sharedDel<"entry">(self(), key); }
  void entryDelAll() { ZavPondo::sharedDelAll<"entry">(self()); }

  // What the table and the framework call when an entry has changed.
  void entryNotify(TunnelId const& key) { ZavPondo::sharedNotify<"entry">(self(), key); }
  void entryNotifyCollection() { ZavPondo::sharedNotifyCollection<"entry">(self()); }
  void entryNotifyMountStatus() {}

  /// The identity of a table is fixed by its type.
  void tunnelTableIdIs(TunnelTableIdentifier) {
    throw Zav::ImmutableAttrMutationException(std::string(Self::_zavType.name) + "::tunnelTableId");
  }

  void handleParent(Zav::Ptr<Zav::Entity> const&) override { entry_.handleParent(); }

  /// Where damaged bytes lead: by default their error is raised again.
  void entryOnCorruptionIs(ZavPondo::OnCorruption policy) { entry_.onCorruptionIs(policy); }

 private:
  static constexpr char const* keyName() {
    if constexpr (requires(Entry const& entry) { entry.key(); }) {
      return "key";
    } else {
      return "tunnelId";
    }
  }

  Self& self() { return static_cast<Self&>(*this); }

  Entries entry_;
};

}  // namespace Tunnel::TunnelTable
