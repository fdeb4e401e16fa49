#pragma once

// The only process that changes a table's file: a mounted writer, or a local table on a file of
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
  /// Lays out an empty table in the empty file `fd`.
  static void lay(int fd, Format const& format, U32 startRows, Role role);

  /// Takes over a laid-out file, which a writer's caller has locked and mapped: finds the free
  /// blocks, which are those that the index does not reach.
  Writer(Fd fd, std::string path, Format const& format, Role role, Mapped mapped);
  ~Writer() override;

  Role role() const override { return role_; }
  Format const& format() const override { return format_; }

  void write(Key key, std::span<std::byte const> row) override;
  bool remove(Key key, RowSink* removed) override;
  std::span<std::byte> directWrite(Key key, U32 size) override;
  void directCommit() override;

  bool lookup(Key key, RowSink& sink) const override;
  U32 rows() const override { return static_cast<U32>(used_); }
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

  Layout::BlockHead& blockAt(U64 offset) {
    if (offset < rows_.geometry().heapOffset || offset >= heapEnd_ ||
        !map_.holds(offset, sizeof(Layout::BlockHead))) [[unlikely]] {
      outsideHeap();
    }
    return *reinterpret_cast<Layout::BlockHead*>(map_.base() + offset);
  }

  std::span<std::byte> rowOf(U64 block);
  void checkKey(Key key) const { Pondo::checkKey(format_, key); }
  void checkRowSize(std::size_t size) const {
    if (size > format_.maxRowSize) [[unlikely]]
      refuseRowSize(size);
  }
  [[noreturn]] void refuseRowSize(std::size_t size) const;
  [[noreturn]] void outsideHeap() const;
  U8 classFor(U32 size);
  void recover();
  void announcePending();

  Place locate(Key key);
  Place placeForNew(Key key);
  void rebuildIndex(U64 rows, bool larger);
  bool rebuildIndexAt(U64 capacity);

  U64 allocate(U8 sizeClass);
  U64 allocateExtent(U64 bytes);
  U64 extend(U64 bytes, U8 sizeClass, U64 size);
  void growFile(U64 needed);
  void release(U64 block);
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
  U64 indexBlock_ = 0;
  U64 generation_ = 0;
  U64 capacity_ = 0;
  U64 slots_ = 0;
  U64 maxDisplacement_ = 0;
  U64 used_ = 0;
  U64 removed_ = 0;
  U32 lastRowSize_ = ~U32{0};
  U8 lastRowClass_ = 0;

  std::vector<std::vector<U64>> free_;  // by size class
  std::vector<U64> freeExtents_;
  std::optional<Pending> pending_;
};

}  // namespace Pondo
