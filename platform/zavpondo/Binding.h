#pragma once

// Binds a shared-memory table to a collection of an entity. Until the entity is mounted its rows
// lie in a table of its own process; a mount moves the collection to the shared file, as its
// writer or as a reader, whose changes reach the entity's handlers through the entity manager.

#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <bravik/Corruption.h>
#include <pondo/PondoMap.h>
#include <pondo/Table.h>
#include <sirrel/Counters.h>
#include <vessra/EntityManager.h>
#include <zav/core/Walk.h>
#include <zav/entity/Entity.h>

namespace ZavPondo {

/// What a binding does when it finds damaged bytes: raise the error again, or leave the damaged
/// table, so that the collection goes on empty and the process with it.
enum class OnCorruption : U8 { raise, detach };

class CollectionBinding;

/// The change sequence number of a collection, for a program that holds only the entity.
class CollectionControl : public Zav::PtrInterface {
 public:
  static char const _zavName[];
  static Zav::ZavType const _zavType;
  static Zav::AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  CollectionControl(Zav::Ptr<Zav::Entity const> owner, CollectionBinding const& binding)
      : owner_(std::move(owner)), binding_(binding) {}

  Zav::ZavType const* fwkType() const override { return &_zavType; }
  U64 sequence() const;

 private:
  Zav::Ptr<Zav::Entity const> owner_;  // which holds the binding
  CollectionBinding const& binding_;
};

/// The engine of every binding: rows and keys as bytes. Single-threaded, like its entity.
class CollectionBinding : private Pondo::KeyListener {
 public:
  explicit CollectionBinding(Pondo::Format format);
  CollectionBinding(CollectionBinding const&) = delete;
  CollectionBinding& operator=(CollectionBinding const&) = delete;
  virtual ~CollectionBinding();

  std::string const& name() const { return name_; }
  /// What the collection's table holds: its row type, key size and largest row.
  Pondo::Format const& tableFormat() const { return format_; }

  // The collection's operation counters, named after it: "entryIs", "entryDel", "entryNotify".
  U64& isCounter() const { return *isCounter_; }
  U64& delCounter() const { return *delCounter_; }
  U64& notifyCounter() const { return *notifyCounter_; }
  Zav::Entity* owner() const { return owner_; }
  bool isMounted() const { return !mountPath_.empty(); }
  std::string const& mountPath() const { return mountPath_; }
  Pondo::Table::Role role() const { return table_->role(); }

  U32 rows() const;
  U64 sequence() const;
  Zav::Ptr<CollectionControl> control() const;

  void onCorruptionIs(OnCorruption policy) { onCorruption_ = policy; }
  /// Whether the binding has left a damaged table.
  bool hasDetached() const { return detached_; }

  /// Hands the message to the policy: raises it again, or detaches and returns.
  void corruptionDetected(std::string const& message);

  // ---- For the mount service.

  void mountWriter(Vessra::EntityManager& manager, std::string const& path, U32 startRows);
  void mountReader(Vessra::EntityManager& manager, std::string const& path);

  /// Back to an empty table of this process; a writer gives up its claim. Like a mount, and like
  /// leaving a damaged table, it tells the owner that the whole collection changed.
  void unmount();

  /// Follows the owner's place: a collection whose owner has left its parent leaves the shared
  /// table too.
  void handleParent();

  /// Every collection of an entity, in the order in which they were bound.
  static std::vector<CollectionBinding*> of(Zav::Entity const& entity);

  /// Unmounts every collection of the process that is mounted below `prefix` of the manager.
  static void unmountAll(Vessra::EntityManager const& manager, std::string const& prefix);

 protected:
  /// `owner` holds the binding, which therefore never outlives it.
  void bind(char const* name, Zav::Entity* owner);

  // The owner's three handlers.
  virtual void deliverKey(std::span<std::byte const> key) = 0;
  virtual void deliverCollection() = 0;
  virtual void deliverMountStatus() = 0;

  // The operations on bytes. Each raises what its Pondo counterpart raises, except that damaged
  // bytes take the corruption road; a write then fails in the name of `operation`, the map's
  // operation that made it.
  void write(Pondo::Key key, std::span<std::byte const> row, char const* operation);
  /// `write` without a copy: room for the row, to fill in place before `publish`.
  std::span<std::byte> room(Pondo::Key key, U32 size, char const* operation);
  void publish(char const* operation);
  bool remove(Pondo::Key key, Pondo::RowSink* removed);
  std::span<std::byte> directWrite(Pondo::Key key, U32 size);
  void directCommit();
  bool lookup(Pondo::Key key, Pondo::RowSink& sink) const;
  bool next(Pondo::Cursor& cursor, Pondo::RowSink& sink) const;

 private:
  void onKey(Pondo::Key key) override;
  void replace(std::unique_ptr<Pondo::Table> table, std::string path,
               Vessra::EntityManager const* manager);
  bool readCorrupted(Bravik::CorruptionDetectedException const& error) const;

  Pondo::Format format_;
  std::string name_;
  Zav::Entity* owner_ = nullptr;
  U64* isCounter_ = nullptr;
  U64* delCounter_ = nullptr;
  U64* notifyCounter_ = nullptr;
  std::unique_ptr<Pondo::Table> table_;
  std::string mountPath_;
  U64 manager_ = 0;  // the identity of the manager that it is mounted through, while it is
  OnCorruption onCorruption_ = OnCorruption::raise;
  bool detached_ = false;
};

/// An entry with arrays, which has a compact byte form of its own.
template <typename Entry>
concept WithByteForm = requires(Entry const& entry) {
  entry.serializeLen();
};

/// How a collection stores an entry of its own key: an entry with arrays in its compact byte
/// form, one without as a copy of its bytes.
template <typename Entry, auto keyAccessor>
struct ZavPondoMapValueWrapper {
  using Key = std::remove_cvref_t<decltype((std::declval<Entry const&>().*keyAccessor)())>;
  using Value = Entry;
  using Marshall = std::conditional_t<WithByteForm<Entry>, Pondo::CustomMarshall<Entry>,
                                      Pondo::FixedMarshall<Entry>>;

  static Key key(Entry const& entry) { return std::invoke(keyAccessor, entry); }

  /// The entry that stands for no row of `key`: built from the key where the type allows.
  static Entry emptyFor(Key const& key) {
    if constexpr (std::constructible_from<Entry, Key const&>) {
      return Entry(key);
    } else {
      return Entry();
    }
  }
};

/// Reads one entry from the bytes of its row, which may be damaged; see `Pondo::RowSink`.
template <typename Entry, typename Marshall>
class EntryReader final : public Pondo::RowSink {
 public:
  explicit EntryReader(Entry& entry) : entry_(entry) {}

  // A refusal may be of bytes that changed as they were read; the table then tries again.
  void take(std::span<std::byte const> row) override { valid_ = Marshall::read(row, entry_); }

  bool valid() const { return valid_; }

 private:
  Entry& entry_;
  bool valid_ = false;
};

/// A shared-memory collection of `Entry`, keyed by what `keyAccessor` answers, and stored as
/// `ZavPondoMapValueWrapper` says.
template <typename Entry, auto keyAccessor>
class ZavPondoMap final
    : public CollectionBinding,
      public Pondo::PondoMap<typename ZavPondoMapValueWrapper<Entry, keyAccessor>::Key, Entry> {
  using Wrapper = ZavPondoMapValueWrapper<Entry, keyAccessor>;
  using Reader = EntryReader<Entry, typename Wrapper::Marshall>;

 public:
  using Key = typename Wrapper::Key;
  using Member = Entry;

  static Key keyOf(Entry const& entry) { return Wrapper::key(entry); }
  static Entry emptyFor(Key const& key) { return Wrapper::emptyFor(key); }

  static_assert(std::is_trivially_copyable_v<Key> && sizeof(Key) <= Pondo::Format::maxKeySize);

  /// Stands on one entry, and goes on after it in the table's order whatever happens meanwhile.
  class IteratorConst : public Zav::Walk<IteratorConst> {
   public:
    explicit operator bool() const { return present_; }
    Key const& key() const { return key_; }
    Entry const& value() const { return entry_; }
    Entry const& operator*() const { return entry_; }
    IteratorConst& operator++() {
      present_ = map_->nextEntry(cursor_, entry_, key_);
      if (!present_) key_ = Key();
      return *this;
    }

   private:
    friend ZavPondoMap;
    explicit IteratorConst(ZavPondoMap const& map) : map_(&map) {}

    ZavPondoMap const* map_;
    Pondo::Cursor cursor_;
    Entry entry_;
    Key key_{};
    bool present_ = false;
  };

  ZavPondoMap() : CollectionBinding(format()) {}

  /// Binds the collection `name` to `owner`, whose three members hear of its changes.
  template <typename Owner>
  void entity(char const* name, Owner* owner,
              std::type_identity_t<void (Owner::*)(Key const&)> keyHandler,
              std::type_identity_t<void (Owner::*)()> collectionHandler,
              std::type_identity_t<void (Owner::*)()> mountStatusHandler) {
    keyHandler_ = static_cast<void (Zav::Entity::*)(Key const&)>(keyHandler);
    collectionHandler_ = static_cast<void (Zav::Entity::*)()>(collectionHandler);
    mountStatusHandler_ = static_cast<void (Zav::Entity::*)()>(mountStatusHandler);
    bind(name, owner);
  }

  void safeWrite(Entry const& entry) { writeEntry(entry, "safeWrite"); }
  void safeWrite(Entry const& entry, bool replace) override {
    if (!replace) throw Bravik::Exception("A map only inserts or replaces");
    safeWrite(entry);
  }

  /// True when a row was removed, which is then in `removed`.
  bool safeRemove(Key const& key, Entry& removed) override {
    Reader reader(removed);
    if (!remove(pondoKey(key), &reader)) return false;
    if (!checked(reader))
      Bravik::debugAndThrowAssertException("PondoMap::safeRemove() in no man's land");
    return true;
  }

  /// The stored entry, or a default one with `found` false.
  Entry safeLookup(Key const& key, bool& found) const {
    Entry entry;
    Reader reader(entry);
    found = lookup(pondoKey(key), reader) && checked(reader);
    if (!found) entry = Entry();  // a refused row may have been read in part
    return entry;
  }
  Entry safeLookup(Key const& key, bool& found, bool flag) const override {
    if (flag) throw Bravik::Exception("A lookup is offered only with false");
    return safeLookup(key, found);
  }

  bool isMemberOf(Key const& key) const {
    bool found = false;
    safeLookup(key, found);
    return found;
  }

  U32 count() const { return rows(); }
  U32 members() const override { return rows(); }

  bool first(Entry& entry, Pondo::IterHint& hint) const override {
    hint.cursor.restart();
    Key key{};
    return nextEntry(hint.cursor, entry, key);
  }
  bool next(Key const& afterKey, Entry& entry, Pondo::IterHint& hint) const override {
    hint.cursor.at(pondoKey(afterKey));
    Key key{};
    return nextEntry(hint.cursor, entry, key);
  }

  void corruptionDetected(std::string const& message) override {
    CollectionBinding::corruptionDetected(message);
  }

  IteratorConst iteratorConst() const {
    IteratorConst iterator(*this);
    return ++iterator;
  }

  /// At `key`, or at the end when the table does not hold it.
  IteratorConst iteratorConst(Key const& key) const {
    IteratorConst iterator(*this);
    bool found = false;
    iterator.entry_ = safeLookup(key, found);
    if (found) {
      iterator.key_ = key;
      iterator.cursor_.at(pondoKey(key));
      iterator.present_ = true;
    }
    return iterator;
  }

  /// An entry to be filled in place and then published by `directCommit`.
  Entry& directEntry(Key const& key) {
    direct_ = emptyFor(key);
    hasDirect_ = true;
    return direct_;
  }

  /// Answers the key of the entry that it published.
  Key directCommit() override {
    if (!std::exchange(hasDirect_, false)) {
      throw Pondo::RoleException("A commit needs a direct write before it");
    }
    writeEntry(direct_, "directCommit");
    return keyOf(direct_);
  }

 private:
  void writeEntry(Entry const& entry, char const* operation) {
    Key const key = keyOf(entry);
    using Marshall = typename Wrapper::Marshall;
    if constexpr (std::same_as<Marshall, Pondo::FixedMarshall<Entry>>) {
      write(pondoKey(key), std::as_bytes(std::span(&entry, 1)), operation);
    } else {
      Marshall::write(entry, room(pondoKey(key), Marshall::size(entry), operation));
      publish(operation);
    }
  }

  static Pondo::Format format() {
    return {Entry::_zavType.name, static_cast<U32>(sizeof(Key)), static_cast<U32>(sizeof(Entry))};
  }

  static Pondo::Key pondoKey(Key const& key) {
    return {key.hash(), std::as_bytes(std::span(&key, 1))};
  }

  static Key keyFrom(std::span<std::byte const> bytes) {
    Key key{};
    std::memcpy(static_cast<void*>(&key), bytes.data(), sizeof key);
    return key;
  }

  bool nextEntry(Pondo::Cursor& cursor, Entry& entry, Key& key) const {
    Reader reader(entry);
    if (!CollectionBinding::next(cursor, reader)) return false;
    key = keyFrom(cursor.key().bytes);
    return checked(reader) || nextEntry(cursor, entry, key);
  }

  /// A row that its entry type refuses is damage: the policy hears of it, and it counts as none.
  bool checked(Reader const& reader) const {
    if (reader.valid()) return true;
    const_cast<ZavPondoMap*>(this)->CollectionBinding::corruptionDetected(
        std::string("A row that is no ") + Entry::_zavType.name);
    return false;
  }

  void deliverKey(std::span<std::byte const> bytes) override {
    (owner()->*keyHandler_)(keyFrom(bytes));
  }
  void deliverCollection() override { (owner()->*collectionHandler_)(); }
  void deliverMountStatus() override { (owner()->*mountStatusHandler_)(); }

  // Members of the owner, reached through its `Zav::Entity` base.
  void (Zav::Entity::*keyHandler_)(Key const&) = nullptr;
  void (Zav::Entity::*collectionHandler_)() = nullptr;
  void (Zav::Entity::*mountStatusHandler_)() = nullptr;
  Entry direct_;
  bool hasDirect_ = false;
};

}  // namespace ZavPondo
