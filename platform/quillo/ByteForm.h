#pragma once

// The record in which a value with arrays lies in shared memory: its image in memory, with the
// unused slots of each array cut out and all padding zero. It follows from the type's model.
//
// A record is not trusted and may lie at any address. Each count is read once and checked before
// use, so even a record that changes underneath never leads a read past its length.
//
// The functions are flattened: the model and the offsets fold away, leaving plain copies.

#include <concepts>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include <quillo/PodArray.h>
#include <zav/value/Value.h>

namespace Quillo {

/// Raises `Bravik::InvalidSizeException`.
[[noreturn]] void throwRecordCutShort(U32 length);

namespace ByteFormImpl {

/// Calls `visit(leaf)` for each stored member of `value` that is not itself a value, however deep.
template <typename T, typename Visitor>
void forEachLeaf(T& value, Visitor const& visit) {
  if constexpr (Zav::Value<T>) {
    Zav::forEachField<std::remove_const_t<T>>(
        [&](auto const& field) { forEachLeaf(value.*field.member, visit); });
  } else {
    visit(value);
  }
}

/// Whether every byte of a `T` is content, so that copying it needs no cleaning up.
template <typename T>
constexpr bool isDense() {
  if constexpr (Zav::Value<T>) {
    std::size_t size = 0;
    Zav::forEachField<T>([&](auto const& field) {
      using Type = Zav::TypeOfItem<decltype(field)>;
      if (isDense<Type>()) size += sizeof(Type);
    });
    return size == sizeof(T);
  } else {
    return !std::same_as<T, bool>;
  }
}

inline std::size_t offsetIn(void const* value, void const* leaf) {
  return static_cast<std::size_t>(static_cast<char const*>(leaf) - static_cast<char const*>(value));
}

template <Zav::Array T>
constexpr std::size_t unusedBytes(U32 count) {
  return (T::capacity - count) * sizeof(typename T::Member);
}

/// Reads at offsets of the image in memory, allowing for the slots that have been cut out so far.
class RecordReader {
 public:
  RecordReader(Zav::VoidPtrConst record, U32 length)
      : record_(static_cast<std::byte const*>(record), length) {}

  bool reaches(std::size_t offset) const { return offset - cut_ <= record_.size(); }
  std::span<std::byte const> from(std::size_t offset) const {
    return record_.subspan(offset - cut_);
  }
  void cut(std::size_t bytes) { cut_ += bytes; }

  void require(std::size_t offset) const {
    if (!reaches(offset)) throwRecordCutShort(static_cast<U32>(record_.size()));
  }

  template <typename Leaf>
  Leaf read(std::size_t offset) const {
    require(offset + sizeof(Leaf));
    Leaf leaf;
    std::memcpy(static_cast<void*>(&leaf), from(offset).data(), sizeof leaf);
    return leaf;
  }

 private:
  std::span<std::byte const> record_;
  std::size_t cut_ = 0;
};

}  // namespace ByteFormImpl

template <Zav::Value T>
[[gnu::flatten]] inline U32 serializeLen(T const& value) {
  using namespace ByteFormImpl;
  std::size_t length = sizeof(T);
  forEachLeaf(value, [&]<typename Leaf>(Leaf const& leaf) {
    if constexpr (Zav::Array<Leaf>) length -= unusedBytes<Leaf>(leaf.count());
  });
  return static_cast<U32>(length);
}

/// Writes exactly `serializeLen(value)` bytes.
template <Zav::Value T>
[[gnu::flatten]] void serialize(T const& value, Zav::VoidPtr record) {
  using namespace ByteFormImpl;
  auto* out = static_cast<std::byte*>(record);
  auto const append = [&](auto const& bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  };
  auto const appendImage = [&](auto const& leaf) { append(std::as_bytes(std::span(&leaf, 1))); };

  std::size_t done = 0;  // how much of the image in memory the record covers
  auto const padTo = [&](std::size_t offset) {
    for (; done < offset; ++done) *out++ = std::byte{0};
  };

  forEachLeaf(value, [&]<typename Leaf>(Leaf const& leaf) {
    padTo(offsetIn(&value, &leaf));
    if constexpr (Zav::Array<Leaf>) {
      static_assert(isDense<typename Leaf::Member>());
      appendImage(leaf.count());
      append(leaf.bytes());
    } else if constexpr (std::same_as<Leaf, Zav::Flag>) {
      appendImage(static_cast<bool>(leaf));
    } else {
      appendImage(leaf);
    }
    done = offsetIn(&value, &leaf) + sizeof leaf;
  });
  padTo(sizeof(T));
}

/// The size of a `T` in memory, or 0 for a record that `deserialize` would refuse. Any `T` will do
/// for `layout`.
template <Zav::Value T>
[[gnu::flatten]] U32 deserializeLen(T const& layout, Zav::VoidPtrConst record, U32 length) {
  using namespace ByteFormImpl;
  RecordReader reader(record, length);
  bool valid = true;
  forEachLeaf(layout, [&]<typename Leaf>(Leaf const& leaf) {
    if constexpr (Zav::Array<Leaf>) {
      std::size_t const offset = offsetIn(&layout, &leaf);
      valid = valid && reader.reaches(offset + sizeof(U32));
      U32 const count = valid ? reader.read<U32>(offset) : 0;
      valid = valid && count <= Leaf::capacity;
      if (valid) reader.cut(unusedBytes<Leaf>(count));
    }
  });
  return valid && reader.reaches(sizeof(T)) ? sizeof(T) : 0;
}

/// Raises `Bravik::InvalidSizeException` for a bad count or a short record. What came before the
/// fault has then been overwritten; the rest of `value` is as it was.
template <Zav::Value T>
[[gnu::flatten]] void deserialize(T& value, Zav::VoidPtrConst record, U32 length) {
  using namespace ByteFormImpl;
  RecordReader reader(record, length);
  forEachLeaf(value, [&]<typename Leaf>(Leaf& leaf) {
    std::size_t const offset = offsetIn(&value, &leaf);
    if constexpr (Zav::Array<Leaf>) {
      U32 const count = reader.read<U32>(offset);
      leaf.set(reader.from(offset + sizeof count), count);
      reader.cut(unusedBytes<Leaf>(count));
    } else {
      leaf = reader.read<Leaf>(offset);
    }
  });
  reader.require(sizeof(T));
}

/// The attributes for a type's four members of these names, with ids from `firstId`.
template <typename T>
constexpr auto byteFormFunctions(Zav::AttributeId firstId) {
  return Zav::attributes(
      Zav::function(firstId, "serialize", &T::serialize, "buf"),
      Zav::function(firstId + 1, "serializeLen", &T::serializeLen),
      Zav::function(firstId + 2, "deserialize", &T::deserialize, "buf", "serializedlen"),
      Zav::function(firstId + 3, "deserializeLen", &T::deserializeLen, "buf", "serializedLen"));
}

}  // namespace Quillo
