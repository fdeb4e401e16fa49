#pragma once

// Keyed rows in shared memory, with one writer and any number of readers in other processes.
// A table knows bytes and keys; what the bytes mean is its user's business. See docs/shm.md for
// the file format and why it survives a process that dies at any instruction.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include <bravik/Exception.h>
#include <zav/core/Types.h>

namespace Pondo {

/// A write that found no room: the file system or the address space is full. Every row is as it
/// was before the write, and removals still work.
class TableFullException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// A table that cannot be mounted: another writer holds it, or its file has another format
/// version or row type, or is cut short, or its path is not acceptable.
class MountException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// An operation that the table's role does not allow, such as a write through a reader.
class RoleException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// What a table holds. It is fixed when the file is made and checked by every later mount.
struct Format {
  static constexpr std::size_t maxKeySize = 32;
  static constexpr std::size_t maxRowTypeSize = 63;

  std::string rowType;  ///< names the byte form of the rows, at most `maxRowTypeSize` bytes
  U32 keySize = 0;      ///< every key has exactly this many bytes, 1 to `maxKeySize`
  U32 maxRowSize = 0;   ///< the largest row, in bytes

  bool operator==(Format const&) const = default;
};

/// A key as a table sees it. Rows whose key bytes are equal are one row. The hash is the caller's
/// and must be the same in every process; walks go in the order of (hash, bytes).
struct Key {
  U32 hash = 0;
  std::span<std::byte const> bytes;
};

/// Takes the bytes of one row. They may lie in shared memory that the writer changes meanwhile:
/// read each count once, check it against `row.size()`, and expect to be called again when the
/// bytes turned out to have changed. Only the last call's result counts.
class RowSink {
 public:
  virtual void take(std::span<std::byte const> row) = 0;

 protected:
  ~RowSink() = default;
};

/// Hears of keys whose rows have changed.
class KeyListener {
 public:
  virtual void onKey(Key key) = 0;

 protected:
  ~KeyListener() = default;
};

/// A place in a walk: just after the last key that it reported, or before every key. It stays
/// good whatever happens to the table, so a walk sees each row that stays in the table exactly
/// once, also when its current row is removed or the table grows meanwhile.
class Cursor {
 public:
  bool started() const { return started_; }
  Key key() const { return {hash_, std::span(bytes_).first(size_)}; }

  void at(Key key);
  void restart() { started_ = false; }

 private:
  bool started_ = false;
  U32 hash_ = 0;
  U32 size_ = 0;
  std::array<std::byte, Format::maxKeySize> bytes_{};
};

/// One table, as a process holds it: its own private table, the writer of a file, or a reader.
/// Every operation bounds its work; damaged bytes raise `Bravik::CorruptionDetectedException`
/// and never lead a read outside the mapping or into an endless loop.
class Table {
 public:
  enum class Role : U8 { local, writer, reader };

  /// A table in memory of this process only: where an entity keeps its rows until it is mounted.
  static std::unique_ptr<Table> local(Format const& format, U32 startRows);

  /// Creates the file at `path`, or takes over the one that is there with all its rows. The
  /// writer's claim lasts as long as the table, or until the process dies.
  static std::unique_ptr<Table> writer(std::string const& path, Format const& format,
                                       U32 startRows);

  /// Follows the table at `path`, which need not exist yet: until it does, the table is empty.
  /// When the file is removed, its rows go; when another takes its place, its rows come.
  static std::unique_ptr<Table> reader(std::string const& path, Format const& format);

  /// Removes the file at `path`, if there is one, so that the next writer starts afresh and its
  /// readers hear every row go. Refused with `MountException` while a writer holds it.
  static void cleanup(std::string const& path);

  Table(Table const&) = delete;
  Table& operator=(Table const&) = delete;
  virtual ~Table() = default;

  virtual Role role() const = 0;
  virtual Format const& format() const = 0;

  // ---- Writing, by a local table or a writer; a reader raises `RoleException`.

  /// Inserts the row, or replaces the one under the same key. At no moment can another process
  /// see a mixture of the old row and the new one.
  virtual void write(Key key, std::span<std::byte const> row) = 0;

  /// Gives the row to `removed`, if that is not null, and removes it. False when there was none.
  virtual bool remove(Key key, RowSink* removed) = 0;

  /// Room for a row of `size` bytes under `key`, to be filled in place and then published by
  /// `directCommit`. Valid until the next operation on the table.
  virtual std::span<std::byte> directWrite(Key key, U32 size) = 0;

  /// Publishes the row of the last `directWrite`; without one it raises `RoleException`.
  virtual void directCommit() = 0;

  // ---- Reading, by every role. No lock is taken and no reader ever waits for the writer. A
  // writer's copy in a child forked without exec holds none of the file, and raises
  // `RoleException` for reads as for writes; the child may mount a reader.

  /// Hands the row of `key` to `sink` and answers true, or answers false when there is none.
  virtual bool lookup(Key key, RowSink& sink) const = 0;

  virtual U32 rows() const = 0;

  /// Grows with every change that the table has published.
  virtual U64 sequence() const = 0;

  /// Hands the row after `cursor` in walk order to `sink`, moves the cursor to it and answers
  /// true; answers false at the end.
  virtual bool next(Cursor& cursor, RowSink& sink) const = 0;

  // ---- Following the writer, for a reader; the other roles have nothing to report.

  /// Tells `listener` of keys whose rows differ from what this reader last told of, removals
  /// included, at most `budget` of them. True when more remain. However far the reader fell
  /// behind, it is in the end told of every such key, and of no key twice for one change.
  virtual bool poll(KeyListener& listener, U32 budget) = 0;

  /// Asks the writer to ring the doorbell at its next change. False when a change is already
  /// waiting, so that the caller polls again instead of sleeping.
  virtual bool sleep() = 0;

  /// The file that a writer or a reader maps, for the entity manager to watch; empty for a local
  /// table. A reader is woken by changes to that file and to its directory.
  virtual std::string const& path() const = 0;

  /// Tells a reader that its file may have been removed, replaced, or closed by a writer that
  /// died, so that its next poll looks and compares.
  virtual void recheck() = 0;

 protected:
  Table() = default;
};

}  // namespace Pondo
