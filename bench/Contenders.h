#pragma once

// The stores that the benchmarks compare: this library's LDP table, mounted as a writer and read
// through a key shadow, and what a user might pick instead, each at its best settings. Every one
// keeps an entry's record and hands back an entry, so that each does the same work around its
// store.

#include <memory>
#include <vector>

#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>

#include "Workload.h"

namespace Bench {

/// This library through its public calls: a writer's `entryIs`, a key shadow's `entry(key)`.
class Library {
 public:
  static constexpr char const* name = "this library";

  explicit Library(U64 rows);
  ~Library();

  void write(LdpTunnelTableEntry const& entry) { writer_->entryIs(entry); }
  LdpTunnelTableEntry read(TunnelId const& key) const { return reader_->entry(key); }

  Tunnel::TunnelTable::LdpTunnelTable& writer() { return *writer_; }
  Zav::Ptr<Tunnel::TunnelTable::LdpTunnelTable const> const& reader() const { return reader_; }
  /// The reader's entity manager, which tells it of changes in `dispatch`.
  Vessra::EntityManager& readerManager() const;

  /// What the table's files take of the memory file system.
  U64 sharedBytes() const;
  std::string const& directory() const { return scratch_.path(); }

 private:
  struct Process;

  Scratch scratch_;
  std::unique_ptr<Process> writing_;
  std::unique_ptr<Process> reading_;
  Zav::Ptr<Tunnel::TunnelTable::LdpTunnelTable> writer_;
  Zav::Ptr<Tunnel::TunnelTable::LdpTunnelTable const> reader_;
};

/// LMDB on a memory file system, without syncing, writing through its map; integer keys, one
/// transaction per write and one renewed read transaction per lookup.
class Lmdb {
 public:
  static constexpr char const* name = "LMDB";

  explicit Lmdb(U64 rows);
  ~Lmdb();

  void write(LdpTunnelTableEntry const& entry);
  LdpTunnelTableEntry read(TunnelId const& key) const;

 private:
  struct Handles;

  Scratch scratch_;
  std::unique_ptr<Handles> handles_;
};

/// A Boost.Interprocess hash map of byte vectors in a shared segment, under one mutex.
class LockedMap {
 public:
  static constexpr char const* name = "locked map";

  explicit LockedMap(U64 rows);
  ~LockedMap();

  void write(LdpTunnelTableEntry const& entry);
  LdpTunnelTableEntry read(TunnelId const& key) const;

 private:
  struct Segment;

  std::unique_ptr<Segment> segment_;
};

/// The limit: the tunnel id's hash, one probe and one copy, in a private array sized up front.
class Limit {
 public:
  static constexpr char const* name = "limit";

  explicit Limit(U64 rows);

  void write(LdpTunnelTableEntry const& entry) {
    Slot& slot = probe(entry.tunnelId());
    slot.key = entry.tunnelId().value();
    slot.size = entry.serializeLen();
    entry.serialize(slot.record);
  }

  LdpTunnelTableEntry read(TunnelId const& key) const {
    Slot const& slot = const_cast<Limit&>(*this).probe(key);
    LdpTunnelTableEntry entry;
    if (slot.key == key.value()) entry.deserialize(slot.record, slot.size);
    return entry;
  }

 private:
  struct Slot {
    U64 key = 0;
    U32 size = 0;
    std::byte record[recordBytes];
  };

  Slot& probe(TunnelId const& key) {
    std::size_t at = key.hash() & mask_;
    while (slots_[at].key != key.value() && slots_[at].key != 0) at = (at + 1) & mask_;
    return slots_[at];
  }

  std::size_t mask_;
  std::vector<Slot> slots_;
};

}  // namespace Bench
