/*
 * Reads a table's rows while another process may be changing them, taking no lock. The header is
 * checked first, and the offsets that pass become the geometry that later address arithmetic rests
 * on. Each read then goes from the header's index word to a slot and from the slot to a block, and
 * reads the same words again to see that nothing moved meanwhile. An attempt ends as done, again,
 * beyond or damaged, and one loop turns these into a return, another try, a larger mapping or an
 * exception. The last index that passed its checks is kept, so that most of that work is skipped
 * while the index word and the mapping stay the same.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <bravik/Corruption.h>
#include <bravik/Size.h>
#include <pondo/Rows.h>

namespace Pondo {

using Layout::word;

namespace {

// A reader retries only when the writer changed what it read; this many changes during one read
// mean a file that no writer keeps, such as a published slot that leads to a block being filled.
constexpr U32 maxAttempts = 100'000;

std::string describe(Format const& format) {
  return "rows of type \"" + format.rowType + "\" with " + std::to_string(format.keySize) +
         "-byte keys and rows of at most " + std::to_string(format.maxRowSize) + " bytes";
}

// Stays out of line even where a flattened read calls it, so the building of the message adds no
// code to that read.
[[noreturn, gnu::cold, gnu::noinline]] void damaged(std::string const& path,
                                                    std::string const& what) {
  throw Bravik::CorruptionDetectedException(path + ": " + what);
}

}  // namespace

void checkFormat(Format const& format) {
  if (format.keySize == 0 || format.keySize > Format::maxKeySize ||
      format.rowType.size() > Format::maxRowTypeSize || format.maxRowSize > Layout::maxRowSize) {
    throw MountException("no table can hold " + describe(format));
  }
}

// Makes no test of its own and throws on every call; the caller has already found the size wrong.
void refuseKey(Format const& format, Key key) {
  throw Bravik::InvalidSizeException("a key of " + std::to_string(key.bytes.size()) +
                                     " bytes for a table of " + std::to_string(format.keySize) +
                                     "-byte keys");
}

// The order gives the most telling error: a foreign file, another version or another row type is a
// `MountException`, and only a header of the right kind whose own numbers disagree counts as
// damage. `sizes` comes from the caller because those words may be changing and must be read in a
// set order.
Geometry checkHeader(Layout::Header const& header, Format const& format, Sizes const& sizes,
                     std::string const& path) {
  if (sizes.fileBytes < Layout::headerBytes) throw MountException(path + " is cut short");
  if (header.magic != Layout::magic) throw MountException(path + " is not a table");
  if (header.version != Layout::version) {
    throw MountException(path + " has format version " + std::to_string(header.version) + ", not " +
                         std::to_string(Layout::version));
  }
  // A name that fills all 64 bytes has no NUL after it, so the length is bounded by the field.
  std::string const rowType(header.rowType, strnlen(header.rowType, sizeof header.rowType));
  Format const found{rowType, header.keySize, header.maxRowSize};
  if (found != format) {
    throw MountException(path + " holds " + describe(found) + ", not " + describe(format));
  }
  if (sizes.fileSize > sizes.fileBytes) throw MountException(path + " is cut short");

  Geometry const geometry{header.keySize,
                          header.maxRowSize,
                          header.ringOffset,
                          header.ringCapacity,
                          header.ringEntryBytes,
                          header.heapOffset};
  // With 8-byte keys an entry takes 16 + 8 = 24 bytes, so 1001 entries from offset 4096 end at
  // 28120, and the heap must start at 28160, the next multiple of 64. The product is taken in 64
  // bits because neither factor has been checked yet.
  U64 const ringEnd = geometry.ringOffset + U64{geometry.ringCapacity} * geometry.ringEntryBytes;
  // Later code leans on these checks. `ringEntry` divides by the capacity and tests no bounds,
  // which holds because the ring ends at or before the heap's start, and that lies within
  // `fileSize`. A heap end equal to the heap's start is an empty heap and passes.
  if (header.headerBytes != Layout::headerBytes || geometry.ringOffset != Layout::headerBytes ||
      geometry.ringEntryBytes != Layout::ringEntryBytes(format.keySize) ||
      geometry.ringCapacity == 0 || geometry.ringCapacity > U32{1} << 20 ||
      geometry.heapOffset != Layout::roundUp(ringEnd, 64) ||
      sizes.fileSize > Layout::maxFileBytes || sizes.heapEnd > sizes.fileSize ||
      geometry.heapOffset > sizes.heapEnd) {
    damaged(path, "the header's sizes do not fit together");
  }
  return geometry;
}

namespace {

U64 bytesOf(int fd, std::string const& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw MountException(systemError(path));
  return static_cast<U64>(status.st_size);
}

}  // namespace

// A writer allocates space before it raises `fileSize` over it, and raises `fileSize` before
// `heapEnd` moves into it. Read in the other order, the three agree beside a writer that grows.
Mapped mapChecked(int fd, Format const& format, std::string const& path, bool writable) {
  // Tested before mapping, since touching a mapped page that lies past the end of a file raises a
  // signal instead of returning an error.
  if (bytesOf(fd, path) < Layout::headerBytes) throw MountException(path + " is cut short");
  Mapped mapped;
  if (!mapped.region.map(fd, Layout::headerBytes, writable)) {
    throw TableFullException(systemError("mapping " + path));
  }
  auto const& header = *reinterpret_cast<Layout::Header const*>(mapped.region.base());
  Sizes sizes;
  // Suppose `fileSize` were read first as 1 MiB, and the writer then grew the file to 2 MiB and
  // moved `heapEnd` to 1.5 MiB: a healthy file would look damaged. Acquire keeps each later read
  // from moving ahead of this one.
  sizes.heapEnd = word(header.heapEnd).load(std::memory_order_acquire);
  sizes.fileSize = word(header.fileSize).load(std::memory_order_acquire);
  sizes.fileBytes = bytesOf(fd, path);
  mapped.geometry = checkHeader(header, format, sizes, path);
  // The first mapping covered just the header, which tells how much to map. `header` refers to
  // that mapping and must not be used from here on.
  if (!mapped.region.map(fd, sizes.fileSize, writable)) {
    throw TableFullException(systemError("mapping " + path));
  }
  return mapped;
}

// Reads the sizes plainly and in no special order, which fits only a region that no other process
// is writing.
Mapped checked(Region region, Format const& format) {
  auto const& header = *reinterpret_cast<Layout::Header const*>(region.base());
  Sizes sizes;
  sizes.heapEnd = header.heapEnd;
  sizes.fileSize = header.fileSize;
  sizes.fileBytes = region.size();
  Geometry const geometry = checkHeader(header, format, sizes, "a local table");
  return {std::move(region), geometry};
}

// Keeps a pointer to the caller's region, which must outlive this object and stay at its address.
// When `grow` maps that same region anew, the next attempt picks up its new base and size.
Rows::Rows(std::string path, Geometry const& geometry, Region const& region, Grow grow)
    : path_(std::move(path)),
      geometry_(geometry),
      classes_(geometry.keySize, geometry.maxRowSize),
      region_(&region),
      grow_(std::move(grow)) {}

// ---- One attempt at each kind of read

Rows::Try Rows::unlessChanged(Index const& index, Try outcome) const {
  // A bad number counts against the file only if the index it was read under is still the live
  // one; otherwise the block may have been reused, and the read starts over.
  return unchanged(index) ? outcome : Try::again;
}

// The fence keeps the data reads before this second look at the word; without it they could slip
// behind the check and see newer bytes. The word also carries a generation, so a new index in the
// same block still differs: 3 << 32 | 1024 against 4 << 32 | 1024.
bool Rows::unchanged(Index const& index) const {
  std::atomic_thread_fence(std::memory_order_acquire);
  return word(header().index).load(std::memory_order_relaxed) == index.word;
}

// All three words are needed. The slot shows that the key still leads to this block, the stamp
// that the block was not refilled, and the index word that these slots are still the live ones.
// `place.block` must be loaded, as the head is found by stepping back from its key.
bool Rows::unchanged(Place const& place) const {
  std::atomic_thread_fence(std::memory_order_acquire);
  auto const& head = *reinterpret_cast<Layout::BlockHead const*>(place.block.key - Layout::keyAt());
  return word(place.index.slots[place.position]).load(std::memory_order_relaxed) == place.slot &&
         word(head.stamp).load(std::memory_order_relaxed) == place.block.stamp &&
         word(header().index).load(std::memory_order_relaxed) == place.index.word;
}

// An index's numbers but its largest displacement are fixed once it is published, so those that
// passed the checks against this mapping stand while the index word and the mapping do.
Rows::Try Rows::loadIndex(Index& index) const {
  index.word = word(header().index).load(std::memory_order_acquire);
  // The base and size are compared too, because growing may move the mapping and leave the kept
  // pointers stale.
  if (index.word == checked_.word && region_->base() == checkedBase_ &&
      region_->size() == checkedSize_) [[likely]] {
    auto const& indexHead = *reinterpret_cast<Layout::IndexHead const*>(
        reinterpret_cast<std::byte const*>(checked_.slots) - sizeof(Layout::IndexHead));
    U64 const maxDisplacement = word(indexHead.maxDisplacement).load(std::memory_order_acquire);
    // A displacement out of range falls through to the full check, which reports it or tries
    // again.
    if (maxDisplacement < Layout::overflowTail(checked_.capacity)) [[likely]] {
      index = checked_;
      index.maxDisplacement = maxDisplacement;
      return Try::done;
    }
  }
  U64 const at = Layout::indexOffset(index.word);
  if (!region_->holds(at, sizeof(Layout::BlockHead) + sizeof(Layout::IndexHead))) {
    damage_ = "the index lies outside the file";
    return unlessChanged(index, Try::beyond);
  }
  std::byte const* const block = region_->base() + at;
  auto const& blockHead = *reinterpret_cast<Layout::BlockHead const*>(block);
  auto const& indexHead =
      *reinterpret_cast<Layout::IndexHead const*>(block + sizeof(Layout::BlockHead));
  index.capacity = indexHead.capacity;
  index.count = indexHead.slots;
  index.maxDisplacement = word(indexHead.maxDisplacement).load(std::memory_order_acquire);
  index.slots =
      reinterpret_cast<U64 const*>(block + sizeof(Layout::BlockHead) + sizeof(Layout::IndexHead));
  // The cap on capacity comes before the sums that use it, so they cannot wrap. A capacity of 1024
  // has a tail of 32 + 64 = 96, hence 1120 slots and 32 + 1120 * 8 = 8992 bytes, and its largest
  // displacement must stay below 96.
  if (blockHead.sizeClass != Layout::extentClass || index.capacity == 0 ||
      index.capacity > Layout::maxFileBytes / Layout::unit ||
      index.count != index.capacity + Layout::overflowTail(index.capacity) ||
      Layout::indexBytes(index.capacity) > blockHead.size ||
      index.maxDisplacement >= Layout::overflowTail(index.capacity)) {
    damage_ = "the index's sizes do not fit together";
    return unlessChanged(index, Try::damaged);
  }
  if (!region_->holds(at + sizeof(Layout::BlockHead), Layout::indexBytes(index.capacity))) {
    damage_ = "the index runs past the file";
    return unlessChanged(index, Try::beyond);
  }
  // Kept only if the word still stands after the checks; otherwise numbers from a reused block
  // could be remembered under it.
  if (unchanged(index)) {
    checked_ = index;
    checkedBase_ = region_->base();
    checkedSize_ = region_->size();
  }
  return Try::done;
}

// Success means only that the pointers lie inside the mapping and the size fits the block. The
// bytes may still change, so the caller must confirm the place after using them.
Rows::Try Rows::loadBlock(Index const& index, U64 position, U64 slot, Block& block) const {
  auto const stillThere = [&](Try outcome) {
    std::atomic_thread_fence(std::memory_order_acquire);
    bool const same = word(index.slots[position]).load(std::memory_order_relaxed) == slot;
    return same ? unlessChanged(index, outcome) : Try::again;
  };
  U64 const at = Layout::Slot::blockOffset(slot);
  if (at < geometry_.heapOffset || !region_->holds(at, sizeof(Layout::BlockHead))) {
    damage_ = "a slot leads outside the heap";
    return stillThere(Try::beyond);
  }
  auto const& head = *reinterpret_cast<Layout::BlockHead const*>(region_->base() + at);
  U8 const sizeClass = head.sizeClass;
  if (sizeClass >= classes_.count()) {
    damage_ = "a slot leads to a block of no size class";
    return stillThere(Try::damaged);
  }
  // Tests the whole block and not just the row, so that the key and any row that fits the class
  // can be read without another test.
  if (!region_->holds(at, classes_.bytes(sizeClass))) {
    damage_ = "a block runs past the file";
    return stillThere(Try::beyond);
  }
  block.stamp = word(head.stamp).load(std::memory_order_acquire);
  if (block.stamp == 0) return Try::again;  // being filled, so its slot has changed
  block.size = std::atomic_ref(const_cast<U32&>(head.size)).load(std::memory_order_relaxed);
  // A size from a refill in progress may not belong to the stamp read above, so the stamp is
  // compared again before the size is called damage.
  if (block.size > classes_.rowRoom(sizeClass) || block.size > geometry_.maxRowSize) {
    damage_ = "a row is larger than its block";
    std::atomic_thread_fence(std::memory_order_acquire);
    bool const same = word(head.stamp).load(std::memory_order_relaxed) == block.stamp;
    return same ? stillThere(Try::damaged) : Try::again;
  }
  block.key = region_->base() + at + Layout::keyAt();
  block.row = region_->base() + at + Layout::rowAt(geometry_.keySize);
  return Try::done;
}

Rows::Try Rows::find(Key key, Place& place) const {
  if (Try const loaded = loadIndex(place.index); loaded != Try::done) return loaded;
  Index const& index = place.index;
  U64 const first = Layout::home(key.hash, index.capacity);
  // With capacity 1024, hash 0x80000000 has home 512; if no entry is displaced by more than 5,
  // slots 512 to 517 are the only ones to search.
  U64 const last = std::min(first + index.maxDisplacement, index.count - 1);
  for (U64 position = first; position <= last; ++position) {
    U64 const slot = word(index.slots[position]).load(std::memory_order_acquire);
    // A slot never used ends the search, while a removed one is stepped over, since the key may
    // lie beyond it.
    if (slot == Layout::Slot::empty) break;
    if (!Layout::Slot::live(slot) || Layout::Slot::hash(slot) != key.hash) continue;
    Block block;
    if (Try const loaded = loadBlock(index, position, slot, block); loaded != Try::done) {
      return loaded;
    }
    if (Layout::sameKey(block.key, key.bytes.data(), geometry_.keySize)) {
      place = {index, position, slot, block, true};
      return Try::done;
    }
    // Another key with the same hash, unless the block was being refilled as it was read.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (word(index.slots[position]).load(std::memory_order_relaxed) != slot) return Try::again;
  }
  place.found = false;
  return unlessChanged(index, Try::done);  // an index since reused may have hidden the key
}

// Gives a fixed order of bytes, not of numbers: on x86 the 8-byte key 256 sorts before the key 1.
bool Rows::keyLess(std::byte const* a, std::byte const* b) const {
  return std::memcmp(a, b, geometry_.keySize) < 0;
}

// The next entry in the order of (hash, key) lies at or after the cursor's home bucket, and no
// entry lies further than the largest displacement from its own home, which bounds the search.
Rows::Try Rows::after(Cursor const& cursor, Place& place) const {
  if (Try const loaded = loadIndex(place.index); loaded != Try::done) return loaded;
  Index const& index = place.index;
  Key const from = cursor.key();
  U64 const start = cursor.started() ? Layout::home(from.hash, index.capacity) : 0;
  place.found = false;
  U64 limit = index.count - 1;
  // Keeps the smallest entry past the cursor. With the cursor on hash 20 and slots holding 30, 20
  // and 25, it takes 30, passes over the cursor's own key, then replaces 30 with 25. Empty slots
  // do not end this scan, because entries of other buckets may follow them.
  for (U64 position = start; position <= limit; ++position) {
    U64 const slot = word(index.slots[position]).load(std::memory_order_acquire);
    if (!Layout::Slot::live(slot)) continue;
    U32 const hash = Layout::Slot::hash(slot);
    if (cursor.started() && hash < from.hash) continue;
    if (place.found && hash > Layout::Slot::hash(place.slot)) continue;
    bool const tiesCursor = cursor.started() && hash == from.hash;
    bool const tiesBest = place.found && hash == Layout::Slot::hash(place.slot);
    Block block;
    if (tiesBest && place.block.key == nullptr) {
      Try const loaded = loadBlock(index, place.position, place.slot, place.block);
      if (loaded != Try::done) return loaded;
    }
    if (tiesCursor || tiesBest) {
      if (Try const loaded = loadBlock(index, position, slot, block); loaded != Try::done) {
        return loaded;
      }
      if (tiesCursor && !keyLess(from.bytes.data(), block.key)) continue;
      if (tiesBest && !keyLess(block.key, place.block.key)) continue;
    }
    place.position = position;
    place.slot = slot;
    place.block = block;  // its key is read only if another entry ties with it
    place.found = true;
    // A smaller hash has its home at or before this one's, so nothing better can lie past this
    // home plus the largest displacement. The limit tightens as better entries turn up.
    limit = std::min(index.count - 1, Layout::home(hash, index.capacity) + index.maxDisplacement);
  }
  if (!place.found) return unlessChanged(index, Try::done);
  if (place.block.key == nullptr) return loadBlock(index, place.position, place.slot, place.block);
  return Try::done;
}

// ---- Reads, each tried until it succeeds

template <typename Attempt>
void Rows::retry(Attempt attempt) const {
  for (U32 attempts = 0; attempts != maxAttempts; ++attempts) {
    switch (attempt()) {
      case Try::done:
        return;
      case Try::again:
        break;
      case Try::beyond:
        // After growing, the attempt starts over from the index word, as pointers into the old
        // mapping may be stale. Without a way to grow, an offset past the mapping is damage.
        if (!grow_ || !grow_()) damaged(path_, damage_);
        break;
      case Try::damaged:
        damaged(path_, damage_);
    }
  }
  damaged(path_, "a row kept changing while it was read");
}

// Throws if the index is damaged. The loaded copy is dropped, but the checked one is kept for
// later reads.
void Rows::checkIndex() const {
  Index index;
  retry([&] { return loadIndex(index); });
}

// A lookup, the reader's most common call, is inlined whole; only damage leaves it.
[[gnu::flatten]] bool Rows::lookup(Key key, RowSink& sink) const {
  Place place;
  retry([&] {
    if (Try const found = find(key, place); found != Try::done || !place.found) return found;
    // The sink gets the row before it is confirmed, so it may be called several times, with mixed
    // bytes, and even when the result is false because the row has since gone. Only its last call
    // counts, and only when the result is true.
    sink.take(std::span(place.block.row, place.block.size));
    return unchanged(place) ? Try::done : Try::again;
  });
  return place.found;
}

[[gnu::flatten]] U64 Rows::stampOf(Key key) const {
  Place place;
  retry([&] {
    if (Try const found = find(key, place); found != Try::done || !place.found) return found;
    return unchanged(place) ? Try::done : Try::again;
  });
  // 0 can stand for an absent key, since a block with stamp 0 is still being filled and is never
  // accepted.
  return place.found ? place.block.stamp : 0;
}

// Does not move the cursor; the caller does that with the entry's hash and key. When the result is
// false, nothing in `entry` may be used.
bool Rows::next(Cursor const& cursor, Entry& entry, RowSink* sink) const {
  Place place;
  retry([&] {
    if (Try const found = after(cursor, place); found != Try::done || !place.found) return found;
    Layout::copyKey(entry.key.data(), place.block.key, geometry_.keySize);
    if (sink != nullptr) sink->take(std::span(place.block.row, place.block.size));
    return unchanged(place) ? Try::done : Try::again;
  });
  entry.hash = Layout::Slot::hash(place.slot);
  entry.stamp = place.block.stamp;
  return place.found;
}

bool Rows::ringEntry(U64 position, U32& hash, std::byte* key, U32* rows) const {
  U64 const at =
      geometry_.ringOffset + position % geometry_.ringCapacity * geometry_.ringEntryBytes;
  auto const& entry = *reinterpret_cast<Layout::RingEntry const*>(region_->base() + at);
  U64 const sequence = word(entry.sequence).load(std::memory_order_acquire);
  // With 1024 entries, position 5000 lies in entry 904 and must carry 5001. Once the writer has
  // come round again the entry carries 6025, and 0 while it is written, so both are refused.
  if (sequence != position + 1) return false;
  hash = entry.hash;
  if (rows != nullptr) *rows = entry.rows;
  Layout::copyKey(key, region_->base() + at + sizeof(Layout::RingEntry), geometry_.keySize);
  std::atomic_thread_fence(std::memory_order_acquire);
  // If the entry was overwritten during the copy, the result is false although `hash`, `key` and
  // `rows` have been filled; the caller must then ignore them.
  return word(entry.sequence).load(std::memory_order_relaxed) == sequence;
}

}  // namespace Pondo
