#pragma once

// The rows of a mapped table as every role reads them: without a lock, never waiting for the
// writer, and trusting no number in the file. Each read is an attempt that either succeeds, finds
// that the writer changed what it read and must be tried again, or finds damage that stays put.

#include <array>
#include <functional>
#include <string>

#include <pondo/Layout.h>
#include <pondo/SizeClasses.h>
#include <pondo/System.h>
#include <pondo/Table.h>
#include <zav/core/Types.h>

namespace Pondo {

/// The fixed part of a header, checked when the file was mounted and kept in private memory, so
/// that later damage to it cannot lead a read astray.
struct Geometry {
  U32 keySize = 0;
  U32 maxRowSize = 0;
  U64 ringOffset = 0;
  U32 ringCapacity = 0;
  U64 ringEntryBytes = 0;
  U64 heapOffset = 0;
};

/// What a file's header says of its sizes, and how large the file is, read in this order.
struct Sizes {
  U64 heapEnd = 0;
  U64 fileSize = 0;
  U64 fileBytes = 0;
};

/// Checks the header of a file against what the caller expects; raises `MountException` for
/// another format or a file cut short, and `CorruptionDetectedException` for numbers that no
/// writer writes.
Geometry checkHeader(Layout::Header const& header, Format const& format, Sizes const& sizes,
                     std::string const& path);

/// A file's mapping, whole, once its header has passed `checkHeader`.
struct Mapped {
  Region region;
  Geometry geometry;
};

Mapped mapChecked(int fd, Format const& format, std::string const& path, bool writable);

/// The same for a table in memory of the process's own.
Mapped checked(Region region, Format const& format);

/// Raises `MountException` for a format that no table can have.
void checkFormat(Format const& format);

[[noreturn]] void refuseKey(Format const& format, Key key);

/// Raises `Bravik::InvalidSizeException` for a key of another size than the format's.
inline void checkKey(Format const& format, Key key) {
  if (key.bytes.size() != format.keySize) [[unlikely]]
    refuseKey(format, key);
}

/// The rows of one mapped table file, as a writer or a reader reaches them through the index.
class Rows {
 public:
  /// Gives a reader a larger mapping when the writer has grown the file. False when it has not.
  using Grow = std::function<bool()>;

  Rows(std::string path, Geometry const& geometry, Region const& region, Grow grow);

  Layout::Header const& header() const {
    return *reinterpret_cast<Layout::Header const*>(region_->base());
  }
  Geometry const& geometry() const { return geometry_; }
  SizeClasses const& classes() const { return classes_; }

  /// Raises `CorruptionDetectedException` unless the live index lies within the file.
  void checkIndex() const;

  bool lookup(Key key, RowSink& sink) const;

  /// The stamp of the row of `key`, or 0 when there is none.
  U64 stampOf(Key key) const;

  /// One row of a walk, as the index had it. `key` is a copy.
  struct Entry {
    U32 hash = 0;
    U64 stamp = 0;
    std::array<std::byte, Format::maxKeySize> key{};
  };

  /// The entry after `cursor` in walk order, its row handed to `sink` if that is not null.
  bool next(Cursor const& cursor, Entry& entry, RowSink* sink) const;

  /// The changed key at `position` of the ring, and the row count that the change makes, unless
  /// the ring has been written over it.
  bool ringEntry(U64 position, U32& hash, std::byte* key, U32* rows = nullptr) const;

 private:
  enum class Try : U8 { done, again, beyond, damaged };

  struct Index {
    U64 word = 0;
    U64 const* slots = nullptr;
    U64 capacity = 0;
    U64 count = 0;
    U64 maxDisplacement = 0;
  };

  struct Block {
    U64 stamp = 0;
    std::byte const* key = nullptr;
    std::byte const* row = nullptr;
    U32 size = 0;
  };

  /// Where a key's entry was found.
  struct Place {
    Index index;
    U64 position = 0;
    U64 slot = 0;
    Block block;
    bool found = false;
  };

  template <typename Attempt>
  void retry(Attempt attempt) const;

  Try loadIndex(Index& index) const;
  Try loadBlock(Index const& index, U64 position, U64 slot, Block& block) const;
  Try find(Key key, Place& place) const;
  Try after(Cursor const& cursor, Place& place) const;

  /// After bytes were taken: whether the entry still is what it was when they were read.
  bool unchanged(Place const& place) const;
  bool unchanged(Index const& index) const;
  Try unlessChanged(Index const& index, Try outcome) const;

  bool keyLess(std::byte const* a, std::byte const* b) const;

  std::string path_;
  Geometry geometry_;
  SizeClasses classes_;
  Region const* region_;
  Grow grow_;
  mutable char const* damage_ = "";
  mutable Index checked_;  // the last index to pass its checks, against this mapping
  mutable std::byte const* checkedBase_ = nullptr;
  mutable U64 checkedSize_ = 0;
};

}  // namespace Pondo
