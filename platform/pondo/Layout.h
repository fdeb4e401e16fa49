#pragma once

// The bytes of a table's file, the same on 32-bit x86 and on x86-64. Only fixed-width numbers and
// file offsets lie in it, never a pointer. Every 64-bit word that two processes touch at once lies
// on an 8-byte boundary and is reached through `word`, so that it is one access on both targets.

#include <atomic>
#include <cstddef>
#include <cstring>

#include <zav/core/Types.h>

namespace Pondo::Layout {

inline constexpr U64 magic = 0x4C42'544F'444E'4F50;  // "PONDOTBL" as it lies in the file
inline constexpr U32 version = 1;
inline constexpr U64 unit = 8;            // blocks, offsets and lengths come in units of this
inline constexpr U64 headerBytes = 4096;  // the header has the first page to itself
inline constexpr U64 maxFileBytes = U64{1} << 35;  // a 32-bit count of units reaches every offset
inline constexpr U32 maxRowSize = U32{1} << 28;

static_assert(std::atomic_ref<U64>::is_always_lock_free);
static_assert(std::atomic_ref<U64>::required_alignment == unit);

/// A word of the file that another process may be changing.
inline std::atomic_ref<U64> word(U64 const& at) { return std::atomic_ref(const_cast<U64&>(at)); }

constexpr U64 roundUp(U64 bytes, U64 step = unit) { return (bytes + step - 1) / step * step; }

/// The first page. Fields up to `fileSize` are fixed when the file is made; the writer changes the
/// others, except `sleepers`, which readers set.
struct alignas(8) Header {
  U64 magic;
  U32 version;
  U32 headerBytes;
  U32 keySize;
  U32 maxRowSize;
  char rowType[64];  // NUL-padded
  U64 ringOffset;
  U32 ringCapacity;  // entries
  U32 ringEntryBytes;
  U64 heapOffset;
  U64 reserved0[2];

  U64 fileSize;   // how much of the file the writer has allocated and may use
  U64 heapEnd;    // where the next new block goes; blocks lie end to end from heapOffset
  U64 index;      // the live index: a generation above 32 bits, the unit of its block below
  U64 lastStamp;  // the largest stamp that any block may have
  U64 session;    // how many writers have held the file
  U64 rows;
  U64 reserved1[2];

  U64 ringHead;  // changes announced, ever; on a line of its own, as every reader polls it
  U64 reserved2[7];

  U64 sleepers;  // nonzero: some reader waits for the doorbell
  U64 reserved3[7];

  U8 doorbell;  // the byte that the writer rewrites, by a system call, to wake readers
};

static_assert(offsetof(Header, ringOffset) == 88 && offsetof(Header, fileSize) == 128);
static_assert(offsetof(Header, ringHead) == 192 && offsetof(Header, sleepers) == 256);
static_assert(offsetof(Header, doorbell) == 320 && sizeof(Header) <= headerBytes);

/// Starts every block of the heap. The class of a block never changes, so the heap can be walked
/// from its start; a free block keeps its last contents until it is filled again.
struct alignas(8) BlockHead {
  U64 stamp;     // 0 while the block is being filled; then unique to this row in the file
  U32 size;      // a row's bytes, or an extent's bytes after this head
  U8 sizeClass;  // `extentClass` for an index
  U8 reserved[3];
};

static_assert(sizeof(BlockHead) == 16);
inline constexpr U8 extentClass = 255;

/// Follows the head of an index's block, and is followed by its slots. Fixed once the index is
/// published, but for `maxDisplacement`, which only grows.
struct alignas(8) IndexHead {
  U64 capacity;  // home buckets; the rest of the slots are the overflow tail
  U64 slots;
  U64 maxDisplacement;  // no entry lies further than this from its home bucket
  U64 reserved;
};

static_assert(sizeof(IndexHead) == 32);

/// A slot holds a key's hash below 32 bits and its row's block unit above; units 0 and 1 never
/// start a block, and mark a slot never used and one whose key was removed.
namespace Slot {
inline constexpr U64 empty = 0;
inline constexpr U64 removed = U64{1} << 32;
inline constexpr U64 make(U32 hash, U64 blockOffset) { return blockOffset / unit << 32 | hash; }
inline constexpr U32 hash(U64 slot) { return static_cast<U32>(slot); }
inline constexpr U64 blockOffset(U64 slot) { return (slot >> 32) * unit; }
inline constexpr bool live(U64 slot) { return slot >> 32 > 1; }
}  // namespace Slot

inline constexpr U64 indexWord(U64 generation, U64 blockOffset) {
  return generation << 32 | blockOffset / unit;
}
inline constexpr U64 indexOffset(U64 index) { return (index & 0xFFFF'FFFF) * unit; }
inline constexpr U64 indexGeneration(U64 index) { return index >> 32; }

/// The home bucket of a hash: its top bits, so that buckets follow the order of hashes.
inline constexpr U64 home(U32 hash, U64 capacity) { return U64{hash} * capacity >> 32; }

/// Room past the home buckets for the entries pushed beyond the last of them.
inline constexpr U64 overflowTail(U64 capacity) { return 32 + capacity / 16; }

inline constexpr U64 indexBytes(U64 capacity) {
  return sizeof(IndexHead) + (capacity + overflowTail(capacity)) * sizeof(U64);
}

/// One changed key. `sequence` is the change's position plus one, and 0 while it is written.
struct alignas(8) RingEntry {
  U64 sequence;
  U32 hash;
  U32 rows;  // the row count once the change is made
  // followed by the key's bytes, padded to a unit
};

inline constexpr U64 ringEntryBytes(U32 keySize) { return sizeof(RingEntry) + roundUp(keySize); }

/// Keys of eight bytes, such as a tunnel's id, are the common case, and go as one word.
inline void copyKey(std::byte* to, std::byte const* from, U32 keySize) {
  if (keySize == sizeof(U64)) {
    std::memcpy(to, from, sizeof(U64));
  } else {
    std::memcpy(to, from, keySize);
  }
}

inline bool sameKey(std::byte const* a, std::byte const* b, U32 keySize) {
  if (keySize != sizeof(U64)) return std::memcmp(a, b, keySize) == 0;
  U64 first = 0;
  U64 second = 0;
  std::memcpy(&first, a, sizeof first);
  std::memcpy(&second, b, sizeof second);
  return first == second;
}

/// Where a row's key and bytes lie within its block.
inline constexpr U64 keyAt() { return sizeof(BlockHead); }
inline constexpr U64 rowAt(U32 keySize) { return sizeof(BlockHead) + roundUp(keySize); }

}  // namespace Pondo::Layout
