#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <bravik/Corruption.h>
#include <bravik/Size.h>
#include <pondo/Writer.h>

namespace Pondo {

using Layout::word;

namespace {

constexpr U64 growthStep = U64{64} * 1024;

// Stamps are taken from the file's bound this many at a time, so that the header's line with the
// index word, which every lookup of every reader reads, is stored to once in so many writes.
constexpr U64 stampsAtATime = 4096;

/// A local table has no readers, so a small ring does. Clamped first, for a power of two above
/// 2^31 has no U32.
U32 ringCapacityFor(U32 startRows, Table::Role role) {
  if (role == Table::Role::local) return 64;
  return std::bit_ceil(std::clamp(startRows, 256U, 16384U));
}

}  // namespace

Region Writer::lay(int fd, Format const& format, U32 startRows, Role role) {
  U32 const ringCapacity = ringCapacityFor(startRows, role);
  U64 const ringEntryBytes = Layout::ringEntryBytes(format.keySize);
  U64 const heapOffset = Layout::roundUp(Layout::headerBytes + ringCapacity * ringEntryBytes, 64);
  U64 const capacity = 2 * U64{startRows} + 16;
  U64 const indexBytes = Layout::indexBytes(capacity);
  U64 const heapEnd = heapOffset + Layout::roundUp(sizeof(Layout::BlockHead) + indexBytes);
  SizeClasses const classes(format.keySize, format.maxRowSize);
  U64 const rowGuess = std::min<U64>(classes.bytes(static_cast<U8>(classes.count() - 1)), 512);
  U64 const fileSize = Layout::roundUp(heapEnd + startRows * rowGuess, growthStep);
  if (fileSize > Layout::maxFileBytes || indexBytes > 0xFFFF'FFFF) {
    throw TableFullException("no table starts with room for " + std::to_string(startRows));
  }
  if (int const error = fd < 0 ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(fileSize));
      error != 0) {
    errno = error;
    throw TableFullException(systemError("making a table"));
  }
  Region region;
  if (!region.map(fd, fileSize, true)) throw TableFullException(systemError("mapping a table"));

  auto& header = *reinterpret_cast<Layout::Header*>(region.base());
  header.magic = Layout::magic;
  header.version = Layout::version;
  header.headerBytes = Layout::headerBytes;
  header.keySize = format.keySize;
  header.maxRowSize = format.maxRowSize;
  std::memcpy(header.rowType, format.rowType.data(), format.rowType.size());
  header.ringOffset = Layout::headerBytes;
  header.ringCapacity = ringCapacity;
  header.ringEntryBytes = static_cast<U32>(ringEntryBytes);
  header.heapOffset = heapOffset;
  header.fileSize = fileSize;
  header.heapEnd = heapEnd;
  header.index = Layout::indexWord(0, heapOffset);

  auto& block = *reinterpret_cast<Layout::BlockHead*>(region.base() + heapOffset);
  block.size = static_cast<U32>(indexBytes);
  block.sizeClass = Layout::extentClass;
  auto& index =
      *reinterpret_cast<Layout::IndexHead*>(region.base() + heapOffset + sizeof(Layout::BlockHead));
  index.capacity = capacity;
  index.slots = capacity + Layout::overflowTail(capacity);
  return region;
}

Writer::Writer(Fd fd, std::string path, Format const& format, Role role, Mapped mapped,
               ForkHold const* hold)
    : fd_(std::move(fd)),
      path_(std::move(path)),
      format_(format),
      role_(role),
      map_(std::move(mapped.region)),
      rows_(role == Role::local ? "a local table" : path_, mapped.geometry, map_, nullptr),
      claimedIn_(forks()) {
  recover();
  if (hold != nullptr) keepClaim(fd_, map_, *hold);
}

Writer::~Writer() {
  if (role_ == Role::writer) forgetClaim(fd_, map_);
}

[[gnu::cold, gnu::noinline]] void Writer::damaged(std::string const& what) const {
  throw Bravik::CorruptionDetectedException(
      (role_ == Role::local ? std::string("a local table") : path_) + ": " + what);
}

[[gnu::cold, gnu::noinline]] void Writer::outsideHeap() const {
  damaged("a slot leads outside the heap");
}

[[gnu::cold, gnu::noinline]] void Writer::rowOutsideHeap() const {
  damaged("a slot leads to a block that is not whole within the heap");
}

[[gnu::cold, gnu::noinline]] void Writer::refuseForked() const {
  throw RoleException(path_ +
                      " is written and read by the process that mounted it, not by a child that it "
                      "forked, which may mount a reader of it");
}

std::span<std::byte> Writer::rowOf(U64 block) {
  U8 const sizeClass = rowClassAt(block);
  U32 const size = std::atomic_ref(blockAt(block).size).load(std::memory_order_relaxed);
  if (size > rows_.classes().rowRoom(sizeClass)) damaged("a row is larger than its block");
  return {map_.base() + block + Layout::rowAt(format_.keySize), size};
}

[[gnu::cold, gnu::noinline]] void Writer::refuseRowSize(std::size_t size) const {
  throw Bravik::InvalidSizeException("a row of " + std::to_string(size) +
                                     " bytes for a table of rows of at most " +
                                     std::to_string(format_.maxRowSize));
}

// Rows of a table tend to have one size, so the last answer is kept.
U8 Writer::classFor(U32 size) {
  if (size != lastRowSize_) {
    lastRowClass_ = rows_.classes().forRow(size);
    lastRowSize_ = size;
  }
  return lastRowClass_;
}

// ---- Taking over

// Every block that the index does not reach is free: a writer that died may have left one half
// filled, or an index half built, and neither was ever published.
void Writer::recover() {
  auto& head = header();
  fileSize_ = word(head.fileSize).load(std::memory_order_relaxed);
  heapEnd_ = word(head.heapEnd).load(std::memory_order_relaxed);
  ringHead_ = word(head.ringHead).load(std::memory_order_relaxed);
  lastStamp_ = word(head.lastStamp).load(std::memory_order_relaxed);
  stampBound_ = lastStamp_;
  U64 const index = word(head.index).load(std::memory_order_relaxed);
  generation_ = Layout::indexGeneration(index);
  indexBlock_ = Layout::indexOffset(index);

  rows_.checkIndex();
  auto const& indexHead = *reinterpret_cast<Layout::IndexHead const*>(map_.base() + indexBlock_ +
                                                                      sizeof(Layout::BlockHead));
  capacity_ = indexHead.capacity;
  slots_ = indexHead.slots;
  U64 const recorded = indexHead.maxDisplacement;
  maxDisplacement_ = recorded;  // it only grows, for readers may be probing that far

  std::vector<U64> reached;
  for (U64 position = 0; position != slots_; ++position) {
    U64 const slot = slotAt(position);
    if (slot == Layout::Slot::removed) ++removed_;
    if (!Layout::Slot::live(slot)) continue;
    U64 const home = Layout::home(Layout::Slot::hash(slot), capacity_);
    if (position < home || position - home > recorded) damaged("an entry lies away from its home");
    reached.push_back(Layout::Slot::blockOffset(slot));
  }
  used_ = reached.size();
  std::sort(reached.begin(), reached.end());
  if (std::adjacent_find(reached.begin(), reached.end()) != reached.end()) {
    damaged("two slots lead to one block");
  }

  SizeClasses const& classes = rows_.classes();
  free_.assign(classes.count(), {});
  auto next = reached.begin();
  bool indexFound = false;
  for (U64 at = rows_.geometry().heapOffset; at != heapEnd_;) {
    Layout::BlockHead& block = blockAt(at);
    U8 const sizeClass = std::atomic_ref(block.sizeClass).load(std::memory_order_relaxed);
    U64 bytes = 0;
    if (sizeClass == Layout::extentClass) {
      U64 const extent = std::atomic_ref(block.size).load(std::memory_order_relaxed);
      bytes = Layout::roundUp(sizeof(Layout::BlockHead) + extent);
      if (at == indexBlock_) {
        indexFound = true;
        indexExtent_ = extent;
      } else {
        freeExtents_.push_back({at, extent});
      }
    } else if (sizeClass < classes.count()) {
      bytes = classes.bytes(sizeClass);
      bool const isReached = next != reached.end() && *next == at;
      if (isReached && word(block.stamp).load(std::memory_order_relaxed) == 0) {
        damaged("a published block has no stamp");
      }
      if (isReached) {
        ++next;
      } else {
        free_[sizeClass].push_back(at);
      }
    } else {
      damaged("a block of no size class");
    }
    if (bytes > heapEnd_ - at) damaged("a block runs past the heap");
    at += bytes;
  }
  if (next != reached.end()) damaged("a slot leads to no block");
  if (!indexFound) damaged("the index is not a block of the heap");
  if (Layout::indexBytes(capacity_) > indexExtent_) damaged("the index is larger than its block");

  announcedRows_ = used_;
  word(head.rows).store(used_, std::memory_order_relaxed);
  word(head.session).fetch_add(1, std::memory_order_relaxed);
  announcePending();
}

// A writer that died between publishing a change and announcing it left the change's key in the
// ring, just past the head; announcing it now is harmless, for readers compare stamps.
void Writer::announcePending() {
  Geometry const& geometry = rows_.geometry();
  U64 const at = geometry.ringOffset + ringHead_ % geometry.ringCapacity * geometry.ringEntryBytes;
  auto const& entry = *reinterpret_cast<Layout::RingEntry const*>(map_.base() + at);
  if (word(entry.sequence).load(std::memory_order_relaxed) == ringHead_ + 1) announce();
}

// ---- The index

Writer::Place Writer::locate(Key key) {
  U64 const home = Layout::home(key.hash, capacity_);
  std::optional<U64> reusable;
  for (U64 position = home; position != slots_; ++position) {
    U64 const slot = slotAt(position);
    if (slot == Layout::Slot::empty) return {reusable.value_or(position), false};
    if (!Layout::Slot::live(slot)) {
      if (!reusable) reusable = position;
      continue;
    }
    if (Layout::Slot::hash(slot) != key.hash) continue;
    U64 const block = Layout::Slot::blockOffset(slot);
    rowClassAt(block);
    if (Layout::sameKey(keyOf(block), key.bytes.data(), format_.keySize)) return {position, true};
  }
  return {reusable.value_or(slots_), false};
}

/// Rebuilds the index first where a new key would make it too full, or finds no slot.
Writer::Place Writer::placeForNew(Key key) {
  Place place = locate(key);
  if (place.present) return place;
  bool const reuses = place.position != slots_ && slotAt(place.position) == Layout::Slot::removed;
  if ((used_ + removed_ + (reuses ? 0 : 1)) * 2 > capacity_) {
    rebuildIndex(used_ + 1, false);
    place = locate(key);
  }
  while (place.position == slots_) {
    rebuildIndex(used_ + 1, true);
    place = locate(key);
  }
  return place;
}

// At most a third full after a rebuild, so that at least a sixth of the capacity goes by in
// changes before the next one.
[[gnu::cold, gnu::noinline]] void Writer::rebuildIndex(U64 rows, bool larger) {
  U64 capacity = larger ? capacity_ * 2 : capacity_;
  while (rows * 3 > capacity) capacity *= 2;
  while (!rebuildIndexAt(capacity)) capacity *= 2;
}

// Readers may still be reading the old index; they notice its replacement and retry.
bool Writer::rebuildIndexAt(U64 capacity) {
  U64 const bytes = Layout::indexBytes(capacity);
  if (bytes > 0xFFFF'FFFF) throw TableFullException(path_ + ": no room for a larger index");
  Extent const extent = allocateExtent(bytes);
  U64 const block = extent.block;
  U64 const slots = capacity + Layout::overflowTail(capacity);
  auto* const fresh = const_cast<U64*>(slotsOf(map_.base() + block));
  std::memset(fresh, 0, static_cast<std::size_t>(slots * sizeof(U64)));

  U64 maxDisplacement = 0;
  for (U64 position = 0; position != slots_; ++position) {
    U64 const slot = slotAt(position);
    if (!Layout::Slot::live(slot)) continue;
    U64 const home = Layout::home(Layout::Slot::hash(slot), capacity);
    U64 at = home;
    while (at != slots && fresh[at] != Layout::Slot::empty) ++at;
    if (at == slots) {
      freeExtents_.push_back(extent);
      return false;
    }
    fresh[at] = slot;
    maxDisplacement = std::max(maxDisplacement, at - home);
  }
  auto& head =
      *reinterpret_cast<Layout::IndexHead*>(map_.base() + block + sizeof(Layout::BlockHead));
  head = {capacity, slots, maxDisplacement, 0};

  freeExtents_.push_back({indexBlock_, indexExtent_});
  ++generation_;
  word(header().index).store(Layout::indexWord(generation_, block), std::memory_order_release);
  indexBlock_ = block;
  indexExtent_ = extent.bytes;
  capacity_ = capacity;
  slots_ = slots;
  maxDisplacement_ = maxDisplacement;
  removed_ = 0;
  return true;
}

// ---- Blocks

U64 Writer::allocate(U8 sizeClass) {
  if (std::vector<U64>& list = free_[sizeClass]; !list.empty()) {
    U64 const block = list.back();
    list.pop_back();
    return block;
  }
  return extend(rows_.classes().bytes(sizeClass), sizeClass, 0);
}

// An extent's size is the writer's own record, for another process may change its head.
Writer::Extent Writer::allocateExtent(U64 bytes) {
  auto best = freeExtents_.end();
  for (auto candidate = freeExtents_.begin(); candidate != freeExtents_.end(); ++candidate) {
    if (candidate->bytes >= bytes &&
        (best == freeExtents_.end() || candidate->bytes < best->bytes)) {
      best = candidate;
    }
  }
  if (best == freeExtents_.end()) {
    U64 const block =
        extend(Layout::roundUp(sizeof(Layout::BlockHead) + bytes), Layout::extentClass, bytes);
    return {block, bytes};
  }
  Extent const extent = *best;
  freeExtents_.erase(best);
  return extent;
}

// A new block's head is written before the heap's end moves over it, so that a writer taking
// over after a death can always walk the heap.
U64 Writer::extend(U64 bytes, U8 sizeClass, U64 size) {
  U64 const block = heapEnd_;
  if (bytes > fileSize_ - block) growFile(block + bytes);
  auto& head = *reinterpret_cast<Layout::BlockHead*>(map_.base() + block);
  word(head.stamp).store(0, std::memory_order_relaxed);
  head.size = static_cast<U32>(size);
  head.sizeClass = sizeClass;
  heapEnd_ = block + bytes;
  word(header().heapEnd).store(heapEnd_, std::memory_order_release);
  return block;
}

// Space is allocated before it is used, so that a full file system fails this call instead of
// a later store with SIGBUS.
[[gnu::cold, gnu::noinline]] void Writer::growFile(U64 needed) {
  std::string const where = role_ == Role::local ? std::string("a local table") : path_;
  if (needed > Layout::maxFileBytes) throw TableFullException(where + " is as large as a table is");
  U64 const generous = std::min(Layout::maxFileBytes, std::max(needed, fileSize_ + fileSize_ / 2));
  for (U64 const size : {Layout::roundUp(generous, growthStep), Layout::roundUp(needed, 4096)}) {
    int const error = !fd_ ? 0
                           : ::posix_fallocate(fd_.get(),
                                               static_cast<off_t>(fileSize_),
                                               static_cast<off_t>(size - fileSize_));
    if (error != 0) {
      errno = error;
      continue;
    }
    // A child forked meanwhile must find the mapping where it is.
    if (ForkHold const hold; !map_.map(fd_.get(), size, true)) {
      throw TableFullException(systemError("mapping " + where + " larger"));
    }
    fileSize_ = size;
    word(header().fileSize).store(size, std::memory_order_release);
    return;
  }
  throw TableFullException(systemError("growing " + where));
}

void Writer::abandonPending() {
  if (pending_) free_[pending_->sizeClass].push_back(pending_->block);
  pending_.reset();
}

// ---- Changes

void Writer::prepareRing(U32 hash, std::byte const* key, U64 rows) {
  Geometry const& geometry = rows_.geometry();
  U64 const at = geometry.ringOffset + ringHead_ % geometry.ringCapacity * geometry.ringEntryBytes;
  auto& entry = *reinterpret_cast<Layout::RingEntry*>(map_.base() + at);
  word(entry.sequence).store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  entry.hash = hash;
  entry.rows = static_cast<U32>(rows);
  Layout::copyKey(map_.base() + at + sizeof(Layout::RingEntry), key, format_.keySize);
  word(entry.sequence).store(ringHead_ + 1, std::memory_order_release);
}

// The count goes before the head: until the head moves, a reader that finds the change's key
// just past it knows that the count is the old one or the new one. Sequentially consistent on
// both sides: either the sleeping reader sees the new head, or this sees its flag and rings.
void Writer::announce() {
  auto& head = header();
  if (used_ != announcedRows_) {
    word(head.rows).store(announcedRows_ = used_, std::memory_order_release);
  }
  word(head.ringHead).store(++ringHead_, std::memory_order_seq_cst);
  if (word(head.sleepers).load(std::memory_order_seq_cst) == 0) return;
  if (word(head.sleepers).exchange(0, std::memory_order_seq_cst) == 0) return;
  U8 const bell = 0;
  (void)::pwrite(fd_.get(), &bell, 1, offsetof(Layout::Header, doorbell));
}

// The common road of a write lies in these two, inlined whole; what is rare is kept out of it.
[[gnu::flatten]] std::span<std::byte> Writer::directWrite(Key key, U32 size) {
  checkKey(key);
  checkRowSize(size);
  checkClaim();
  abandonPending();
  Place const place = placeForNew(key);
  U8 const sizeClass = classFor(size);
  U64 const block = allocate(sizeClass);

  // A reader may still be reading this block's old row: it sees the stamp change and retries.
  auto& head = blockAt(block);
  word(head.stamp).store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  std::atomic_ref(head.size).store(size, std::memory_order_relaxed);
  Layout::copyKey(keyOf(block), key.bytes.data(), format_.keySize);

  pending_ = Pending{block, sizeClass, place, key.hash, {}};
  Layout::copyKey(pending_->key.data(), key.bytes.data(), format_.keySize);
  return {map_.base() + block + Layout::rowAt(format_.keySize), size};
}

[[gnu::flatten]] void Writer::directCommit() {
  if (!pending_) throw RoleException("directCommit without a directWrite before it");
  checkClaim();
  Pending const pending = *pending_;
  pending_.reset();

  if (++lastStamp_ > stampBound_) {
    stampBound_ = lastStamp_ + stampsAtATime - 1;
    word(header().lastStamp).store(stampBound_, std::memory_order_relaxed);
  }
  word(blockAt(pending.block).stamp).store(lastStamp_, std::memory_order_release);
  prepareRing(pending.hash, pending.key.data(), used_ + (pending.place.present ? 0 : 1));

  U64 const position = pending.place.position;
  U64 const old = slotAt(position);
  if (!pending.place.present) {
    U64 const displacement = position - Layout::home(pending.hash, capacity_);
    if (displacement > maxDisplacement_) {
      maxDisplacement_ = displacement;
      auto& index = *reinterpret_cast<Layout::IndexHead*>(map_.base() + indexBlock_ +
                                                          sizeof(Layout::BlockHead));
      word(index.maxDisplacement).store(displacement, std::memory_order_release);
    }
    ++used_;
    if (old == Layout::Slot::removed) --removed_;
  }
  word(slotAt(position))
      .store(Layout::Slot::make(pending.hash, pending.block), std::memory_order_release);
  announce();
  if (pending.place.present) releaseRow(Layout::Slot::blockOffset(old));
}

void Writer::write(Key key, std::span<std::byte const> row) {
  checkRowSize(row.size());
  std::span<std::byte> const room = directWrite(key, static_cast<U32>(row.size()));
  std::memcpy(room.data(), row.data(), row.size());
  directCommit();
}

// Needs no new space. A removed slot followed by an empty one can be empty too, for no entry
// beyond it has its home before it; so a table that empties leaves no marks behind.
bool Writer::remove(Key key, RowSink* removed) {
  checkKey(key);
  checkClaim();
  abandonPending();
  Place const place = locate(key);
  if (!place.present) return false;
  U64 const block = Layout::Slot::blockOffset(slotAt(place.position));
  if (removed != nullptr) removed->take(rowOf(block));
  prepareRing(key.hash, key.bytes.data(), used_ - 1);
  U64 position = place.position;
  bool const last = position + 1 == slots_ || slotAt(position + 1) == Layout::Slot::empty;
  word(slotAt(position))
      .store(last ? Layout::Slot::empty : Layout::Slot::removed, std::memory_order_release);
  if (last) {
    for (; position != 0 && slotAt(position - 1) == Layout::Slot::removed; --position, --removed_) {
      word(slotAt(position - 1)).store(Layout::Slot::empty, std::memory_order_release);
    }
  } else {
    ++removed_;
  }
  --used_;
  announce();
  releaseRow(block);
  return true;
}

bool Writer::lookup(Key key, RowSink& sink) const {
  checkKey(key);
  checkClaim();
  return rows_.lookup(key, sink);
}

bool Writer::next(Cursor& cursor, RowSink& sink) const {
  checkClaim();
  Rows::Entry entry;
  if (!rows_.next(cursor, entry, &sink)) return false;
  cursor.at({entry.hash, std::span(entry.key).first(format_.keySize)});
  return true;
}

}  // namespace Pondo
