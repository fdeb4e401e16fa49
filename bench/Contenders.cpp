/*
 * Builds, fills and reads the stores whose machinery stays out of the header. The library's store
 * opens one directory through two entity managers, so that a lookup goes through a reader's own
 * mount and not the writer's objects. LMDB begins a transaction for each write and renews a kept
 * one for each lookup, while the locked map does both under its mutex. These two size their memory
 * from the expected rows when they are built, as the limit sizes its array, and both return a
 * default-constructed entry for a key that they don't hold.
 */
#include "Contenders.h"

#include <lmdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <boost/interprocess/allocators/allocator.hpp>
#include <boost/interprocess/containers/vector.hpp>
#include <boost/interprocess/managed_shared_memory.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <boost/unordered_map.hpp>

namespace Bench {

using namespace Tunnel::TunnelTable;

// ---- This library

struct Library::Process {
  explicit Process(std::string const& directory)
      : manager(Vessra::entityManagerFactory(directory)), mounter(ZavPondo::Mount(manager)) {}

  // Declared before `mounter`, because members are built in this order and the mount needs the
  // manager.
  Zav::Ptr<Vessra::EntityManager> manager;
  TunnelTableMounter mounter;
};

// The row count goes unused, since nothing here is sized by it. `scratch_` is declared first in
// the class, so its path exists before either side opens it.
Library::Library(U64 /*rows*/)
    : writing_(std::make_unique<Process>(scratch_.path())),
      reading_(std::make_unique<Process>(scratch_.path())) {
  writer_ =
      boost::dynamic_pointer_cast<LdpTunnelTable>(writing_->mounter.mountWriter(ldpTunnelTable));
  reader_ = boost::dynamic_pointer_cast<LdpTunnelTable const>(
      reading_->mounter.mountKeyshadow(ldpTunnelTable));
  // The dynamic casts give null for a table of another type; stopping here keeps `write` and
  // `read` from following a null pointer.
  if (writer_ == nullptr || reader_ == nullptr) throw std::runtime_error("no LDP table");
}

// Defined here because destroying the `unique_ptr`s needs the complete `Process`.
Library::~Library() = default;

Vessra::EntityManager& Library::readerManager() const { return *reading_->manager; }

U64 Library::sharedBytes() const {
  U64 bytes = 0;
  for (auto const& file : std::filesystem::recursive_directory_iterator(scratch_.path())) {
    struct stat status {};
    if (file.is_regular_file() && ::stat(file.path().c_str(), &status) == 0) {
      // `st_blocks` counts units of 512 bytes that are really allocated, so the holes of a sparse
      // file add nothing, which `st_size` would include.
      bytes += static_cast<U64>(status.st_blocks) * 512;
    }
  }
  return bytes;
}

// ---- LMDB

namespace {

void check(int status, char const* what) {
  if (status != MDB_SUCCESS) {
    throw std::runtime_error(std::string(what) + ": " + mdb_strerror(status));
  }
}

}  // namespace

struct Lmdb::Handles {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  MDB_txn* reading = nullptr;  // reset after each lookup, renewed before the next
};

Lmdb::Lmdb(U64 rows) : handles_(std::make_unique<Handles>()) {
  Handles& h = *handles_;
  check(mdb_env_create(&h.env), "mdb_env_create");
  // A fixed ceiling for the map: 1 KiB a row and 64 MiB more, so 100,000 rows give 169,508,864
  // bytes.
  check(mdb_env_set_mapsize(h.env, static_cast<std::size_t>(rows * 1024 + (U64{64} << 20))),
        "mdb_env_set_mapsize");
  check(mdb_env_open(h.env, scratch_.path().c_str(), MDB_NOSYNC | MDB_WRITEMAP, 0664),
        "mdb_env_open");
  MDB_txn* txn = nullptr;
  check(mdb_txn_begin(h.env, nullptr, 0, &txn), "mdb_txn_begin");
  check(mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &h.dbi), "mdb_dbi_open");
  check(mdb_txn_commit(txn), "mdb_txn_commit");
  // Begun once and reset at once: the handle stays for `read` to renew, but holds no snapshot that
  // would keep the writer from reusing old pages.
  check(mdb_txn_begin(h.env, nullptr, MDB_RDONLY, &h.reading), "mdb_txn_begin");
  mdb_txn_reset(h.reading);
}

Lmdb::~Lmdb() {
  // LMDB wants every transaction ended before its environment closes.
  mdb_txn_abort(handles_->reading);
  mdb_env_close(handles_->env);
}

// The record is written straight into the page that will hold it.
void Lmdb::write(LdpTunnelTableEntry const& entry) {
  Handles& h = *handles_;
  // `MDB_INTEGERKEY` takes keys in native byte order of exactly this width.
  std::size_t key = entry.tunnelId().value();
  MDB_val k{sizeof key, &key};
  // Only the length is given; with `MDB_RESERVE`, `mdb_put` sets `mv_data` to the room it set
  // aside, which must be filled before the commit.
  MDB_val v{entry.serializeLen(), nullptr};
  MDB_txn* txn = nullptr;
  check(mdb_txn_begin(h.env, nullptr, 0, &txn), "mdb_txn_begin");
  check(mdb_put(txn, h.dbi, &k, &v, MDB_RESERVE), "mdb_put");
  entry.serialize(v.mv_data);
  check(mdb_txn_commit(txn), "mdb_txn_commit");
}

LdpTunnelTableEntry Lmdb::read(TunnelId const& id) const {
  Handles& h = *handles_;
  std::size_t key = id.value();
  MDB_val k{sizeof key, &key};
  MDB_val v{};
  LdpTunnelTableEntry entry;
  check(mdb_txn_renew(h.reading), "mdb_txn_renew");
  if (mdb_get(h.reading, h.dbi, &k, &v) == MDB_SUCCESS) {
    // `v` points into the map and is valid only until the reset below, so the entry is filled
    // first.
    entry.deserialize(v.mv_data, static_cast<U32>(v.mv_size));
  }
  mdb_txn_reset(h.reading);
  return entry;
}

// ---- A locked map in shared memory

namespace bip = boost::interprocess;

struct LockedMap::Segment {
  using Manager = bip::managed_shared_memory::segment_manager;
  using Bytes = bip::vector<std::byte, bip::allocator<std::byte, Manager>>;
  struct Hash {
    // The same hash as the limit's, so that the two differ in their storage and not in their
    // hashing.
    std::size_t operator()(U64 key) const { return TunnelId(key).hash(); }
  };
  using Map = boost::unordered_map<U64, Bytes, Hash, std::equal_to<>,
                                   bip::allocator<std::pair<U64 const, Bytes>, Manager>>;

  explicit Segment(U64 rows)
      : name("tunnel-bench-" + std::to_string(::getpid())),
        memory((bip::shared_memory_object::remove(name.c_str()), bip::create_only), name.c_str(),
               static_cast<std::size_t>(rows * 640 + (U64{64} << 20))),
        mutex(memory.construct<bip::interprocess_mutex>("mutex")()),
        map(memory.construct<Map>("map")(rows, Hash(), std::equal_to<>(),
                                         memory.get_segment_manager())) {}
  // Removes only the name; the mapping itself goes afterwards, with `memory`.
  ~Segment() { bip::shared_memory_object::remove(name.c_str()); }

  // Must stay ahead of `memory`, and that ahead of `mutex` and `map`, as each is built from the
  // one before.
  std::string name;
  bip::managed_shared_memory memory;
  bip::interprocess_mutex* mutex;
  Map* map;
};

LockedMap::LockedMap(U64 rows) : segment_(std::make_unique<Segment>(rows)) {}
LockedMap::~LockedMap() = default;

// The record is written straight into its vector, which keeps its room from one write to the next.
void LockedMap::write(LdpTunnelTableEntry const& entry) {
  Segment& s = *segment_;
  bip::scoped_lock lock(*s.mutex);
  auto found = s.map->find(entry.tunnelId().value());
  if (found == s.map->end()) {
    // Only a new key builds a vector, with the segment's allocator so that its bytes are shared
    // too.
    found = s.map->emplace(entry.tunnelId().value(), Segment::Bytes(s.memory.get_segment_manager()))
                .first;
  }
  found->second.resize(entry.serializeLen());
  entry.serialize(found->second.data());
}

LdpTunnelTableEntry LockedMap::read(TunnelId const& key) const {
  Segment& s = *segment_;
  LdpTunnelTableEntry entry;
  bip::scoped_lock lock(*s.mutex);
  auto const found = s.map->find(key.value());
  if (found != s.map->end()) {
    // Done under the lock, since a writer could resize or overwrite these bytes.
    entry.deserialize(found->second.data(), static_cast<U32>(found->second.size()));
  }
  return entry;
}

// ---- The limit

Limit::Limit(U64 rows)
    : mask_(std::bit_ceil(static_cast<std::size_t>(rows) * 2) - 1), slots_(mask_ + 1) {}

}  // namespace Bench
