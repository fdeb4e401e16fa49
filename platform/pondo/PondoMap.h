#pragma once

// Typed values under keys in a table, as a program uses them whatever the table's role: its own
// local table, a writer, or a reader. What the values are is the map's business; the table sees
// their byte form, which a marshall gives.

#include <cstring>
#include <span>
#include <string>

#include <bravik/Exception.h>
#include <pondo/Table.h>

namespace Pondo {

class Writer;

/// The writer that maps write through: the one process that takes a table's file over, with all
/// its rows, for as long as it holds it.
using ConquerWriter = Writer;

/// Where a walk of a map stands: after the key that it yielded last.
struct IterHint {
  Cursor cursor;
};

/// The byte form of a value whose size varies, through its own `serializeLen`, `serialize`,
/// `deserializeLen` (0 for bytes that it does not take) and `deserialize`.
template <typename Value>
struct CustomMarshall {
  static U32 size(Value const& value) { return value.serializeLen(); }
  static void write(Value const& value, std::span<std::byte> room) { value.serialize(room.data()); }

  /// False for bytes that no value could have left, as damage or a concurrent change makes them.
  static bool read(std::span<std::byte const> row, Value& value) {
    auto const size = static_cast<U32>(row.size());
    if (value.deserializeLen(row.data(), size) == 0) return false;
    try {
      value.deserialize(row.data(), size);
    } catch (Bravik::Exception const&) {
      return false;  // the bytes changed after they were measured
    }
    return true;
  }
};

/// The byte form of a plain value: a copy of its bytes, in a slot of its exact size, which the
/// table writes as it is.
template <typename Value>
struct FixedMarshall {
  static bool read(std::span<std::byte const> row, Value& value) {
    if (row.size() != sizeof(Value)) return false;
    std::memcpy(static_cast<void*>(&value), row.data(), sizeof(Value));
    return true;
  }
};

/// The operations on a map of values under keys. Damaged bytes that an operation meets go to
/// `corruptionDetected`, which raises the error again or leaves the table; when it returns, a
/// change fails with "PondoMap::<operation>() in no man's land", a lookup answers the default
/// value and a walk ends. Every other error, such as `TableFullException`, reaches the caller.
template <typename Key, typename Value>
class PondoMap {
 public:
  /// Inserts the value under its key, or replaces the one there. Only that is offered: `replace`
  /// is true.
  virtual void safeWrite(Value const& value, bool replace) = 0;
  /// True when a value was removed, which is then in `removed`.
  virtual bool safeRemove(Key const& key, Value& removed) = 0;
  /// Publishes the value prepared in place, and answers its key.
  virtual Key directCommit() = 0;
  /// The stored value, with `found` true; for an absent key the default value. The form with
  /// `false` for `flag` is the only one offered.
  virtual Value safeLookup(Key const& key, bool& found, bool flag) const = 0;
  virtual U32 members() const = 0;

  /// The first value in walk order, with its place in `hint`; false for an empty map.
  virtual bool first(Value& value, IterHint& hint) const = 0;
  /// The value after `afterKey`, which need be in the map no longer; false at the end.
  virtual bool next(Key const& afterKey, Value& value, IterHint& hint) const = 0;

  /// Raises `Bravik::CorruptionDetectedException` with `message` again, or leaves the damaged
  /// table and returns, as the map is configured.
  virtual void corruptionDetected(std::string const& message) = 0;

 protected:
  PondoMap() = default;
  PondoMap(PondoMap const&) = default;
  PondoMap& operator=(PondoMap const&) = default;
  ~PondoMap() = default;
};

}  // namespace Pondo
