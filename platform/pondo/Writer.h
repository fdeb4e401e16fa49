#pragma once

// The only process that changes a table's file: a mounted writer, or a local table in memory of
// its own. A published row is never changed; a write fills a free block and publishes it with one
// store to its slot, so that whenever the process dies each key has its old row or its new one.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <pondo/Layout.h>
#include <pondo/Rows.h>
#include <pondo/System.h>
#include <pondo/Table.h>

namespace Pondo {

class Writer final : public Table {
 public:
  /// Lays out an empty table in the empty file `fd`, or in memory of the process's own (-1), and
  /// answers its mapping.
  static Region lay(int fd, Format const& format, U32 startRows, Role role);

  /// Takes over a laid-out file, which a writer's caller has locked and mapped: finds the free
  /// blocks, which are those that the index does not reach. A writer's descriptor is kept as a
  /// claim under `hold`, which a local table has not.
  Writer(Fd fd, std::string path, Format const& format, Role role, Mapped mapped,
         ForkHold const* hold);
  ~Writer() override;

  Role role() const override { return role_; }
  Format const& format() const override { return format_; }

  void write(Key key, std::span<std::byte const> row) override;
  bool remove(Key key, RowSink* removed) override;
  std::span<std::byte> directWrite(Key key, U32 size) override;
  void directCommit() override;

  bool lookup(Key key, RowSink& sink) const override;
  U32 rows() const override {
    checkClaim();
    return static_cast<U32>(used_);
  }
  U64 sequence() const override { return ringHead_; }
  bool next(Cursor& cursor, RowSink& sink) const override;

  bool poll(KeyListener&, U32) override { return false; }
  bool sleep() override { return true; }
  std::string const& path() const override { return path_; }
  void recheck() override {}

 private:
  /// Where a key is, or where it would go: `slots` when the overflow tail has no room.
  struct Place {
    U64 position = 0;
    bool present = false;
  };

  struct Pending {
    U64 block = 0;
    U8 sizeClass = 0;
    Place place;
    U32 hash = 0;
    std::array<std::byte, Format::maxKeySize> key{};
  };

  Layout::Header& header() { return *reinterpret_cast<Layout::Header*>(map_.base()); }
  static U64 const* slotsOf(std::byte const* indexBlock) {
    return reinterpret_cast<U64 const*>(indexBlock + sizeof(Layout::BlockHead) +
                                        sizeof(Layout::IndexHead));
  }
  U64& slotAt(U64 position) {
    return const_cast<U64&>(slotsOf(map_.base() + indexBlock_)[position]);
  }
  std::byte* keyOf(U64 block) { return map_.base() + block + Layout::keyAt(); }

  /// A free extent, with the size that it had when this writer last checked or made it.
  struct Extent {
    U64 block = 0;
    U64 bytes = 0;  // after its head
  };

  Layout::BlockHead& blockAt(U64 offset) {
    if (offset < rows_.geometry().heapOffset || offset >= heapEnd_ ||
        !map_.holds(offset, sizeof(Layout::BlockHead))) [[unlikely]] {
      outsideHeap();
    }
    return *reinterpret_cast<Layout::BlockHead*>(map_.base() + offset);
  }

  /// The class of the row's block at `offset`, which a slot gave. Another process may have
  /// pointed the slot anywhere, so the whole block must lie within the heap before any of it is
  /// read, or it is filed as free and later filled by its class. The class is read once.
  U8 rowClassAt(U64 offset) {
    U8 const sizeClass = std::atomic_ref(blockAt(offset).sizeClass).load(std::memory_order_relaxed);
    if (sizeClass >= rows_.classes().count() ||
        rows_.classes().bytes(sizeClass) > heapEnd_ - offset) [[unlikely]] {
      rowOutsideHeap();
    }
    return sizeClass;
  }

  /// A child forked without exec has a copy of the writer, but not its claim, nor the file: its
  /// mapping is zeros, so it neither writes nor reads.
  void checkClaim() const {
    if (role_ == Role::writer && claimedIn_ != forks()) [[unlikely]]
      refuseForked();
  }

  std::span<std::byte> rowOf(U64 block);
  void checkKey(Key key) const { Pondo::checkKey(format_, key); }
  void checkRowSize(std::size_t size) const {
    if (size > format_.maxRowSize) [[unlikely]]
      refuseRowSize(size);
  }
  [[noreturn]] void refuseRowSize(std::size_t size) const;
  [[noreturn]] void outsideHeap() const;
  [[noreturn]] void rowOutsideHeap() const;
  [[noreturn]] void refuseForked() const;
  U8 classFor(U32 size);
  void recover();
  void announcePending();

  Place locate(Key key);
  Place placeForNew(Key key);
  void rebuildIndex(U64 rows, bool larger);
  bool rebuildIndexAt(U64 capacity);

  U64 allocate(U8 sizeClass);
  Extent allocateExtent(U64 bytes);
  U64 extend(U64 bytes, U8 sizeClass, U64 size);
  void growFile(U64 needed);
  /// Files a block that a slot gave as free, once it is checked.
  void releaseRow(U64 block) { free_[rowClassAt(block)].push_back(block); }
  void abandonPending();

  void prepareRing(U32 hash, std::byte const* key, U64 rows);
  void announce();

  [[noreturn]] void damaged(std::string const& what) const;

  Fd fd_;
  std::string path_;
  Format format_;
  Role role_;
  Region map_;
  Rows rows_;

  // Kept here, and only written to the file: nothing that another process wrote is trusted.
  U64 fileSize_ = 0;
  U64 heapEnd_ = 0;
  U64 ringHead_ = 0;
  U64 lastStamp_ = 0;
  U64 stampBound_ = 0;     // the file's `lastStamp`, which no stamp given out exceeds
  U64 announcedRows_ = 0;  // the file's `rows`
  U64 indexBlock_ = 0;
  U64 indexExtent_ = 0;  // the bytes of the index's block after its head
  U64 generation_ = 0;
  U64 capacity_ = 0;
  U64 slots_ = 0;
  U64 maxDisplacement_ = 0;
  U64 used_ = 0;
  U64 removed_ = 0;
  U32 lastRowSize_ = ~U32{0};
  U8 lastRowClass_ = 0;
  U32 claimedIn_ = 0;  // `forks()` when this writer was made

  std::vector<std::vector<U64>> free_;  // by size class
  std::vector<Extent> freeExtents_;
  std::optional<Pending> pending_;
};

}  // namespace Pondo
