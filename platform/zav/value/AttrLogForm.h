#pragma once

// The attribute-log form of a value: its stored members in order, with nothing between them.

#include <concepts>
#include <cstring>
#include <type_traits>

#include <zav/core/Exception.h>
#include <zav/value/AttrLog.h>
#include <zav/value/Enum.h>
#include <zav/value/Number.h>
#include <zav/value/Visit.h>

namespace Zav {

template <typename T>
concept StreamedValue = Value<T> && !lists<T, ItemKind::unstreamed>();

template <typename T>
concept Streamed =
    std::is_arithmetic_v<T> || std::derived_from<T, String> || Enumeration<T> || StreamedValue<T>;

/// A `std::array`, as the insides of a type with a text form.
template <typename T>
concept Block = requires {
  std::tuple_size<T>::value;
};

/// Bytes in a row, such as an address, which go out as one piece.
template <typename T>
concept ByteBlock = Block<T> && std::same_as<typename T::value_type, U8>;

template <typename T>
void writeField(NboAttrLog::Out& out, T const& value) {
  if constexpr (Value<T>) {
    forEachField<T>([&](auto const& field) { writeField(out, field.get(value)); });
  } else if constexpr (Enumeration<T>) {
    out.put(asSigned(value));
  } else if constexpr (ByteBlock<T>) {
    out.put(std::span<U8 const>(value.data(), value.size()));
  } else if constexpr (Block<T>) {
    for (auto const& element : value) writeField(out, element);
  } else if constexpr (Array<T>) {
    // Every slot and no count, so the array arrives full.
    for (U32 slot = 0; slot != T::capacity; ++slot) writeField(out, value.get(slot));
  } else if constexpr (Collection<T>) {
    typename T::Key const endMarker;
    if (value.isMemberOf(endMarker)) {
      throw InternalException("Default key not supported in collection inside nominal");
    }
    for (auto const& [key, member] : value.iteratorConst()) {
      writeField(out, key);
      writeField(out, member);
    }
    writeField(out, endMarker);
  } else {
    out.put(value);
  }
}

/// Reads one field of a record. A number is built by its checking constructor here, whereas its
/// own reading constructor takes what comes.
template <typename T>
T readField(NboAttrLog::In& in) {
  if constexpr (SingleNumber<T>) {
    return T(in.next<typename T::Rep>());
  } else if constexpr (Value<T>) {
    return T(&in, StreamBogon());
  } else if constexpr (Enumeration<T>) {
    return T{in.nextU32()};
  } else if constexpr (ByteBlock<T>) {
    T block;
    std::memcpy(block.data(), in.nextBytes(block.size()).data(), block.size());
    return block;
  } else if constexpr (Block<T>) {
    T block;
    for (auto& element : block) element = readField<typename T::value_type>(in);
    return block;
  } else {
    return in.next<T>();
  }
}

template <Collection T>
void readMembers(T& collection, NboAttrLog::In& in) {
  using Key = typename T::Key;
  using Member = typename T::Member;
  if constexpr (Array<T>) {
    for (U32 slot = 0; slot != T::capacity; ++slot) collection.set(slot, readField<Member>(in));
  } else {
    for (Key key = readField<Key>(in); key != Key(); key = readField<Key>(in)) {
      collection.set(key, readField<Member>(in));
    }
  }
}

/// The body of every reading constructor; `value` starts as the default.
template <typename T>
void readAttributes(T& value, NboAttrLog::In& in) {
  forEachField<T>([&](auto const& field) {
    using Type = TypeOfItem<decltype(field)>;
    if constexpr (Collection<Type>) {
      readMembers(value.*field.member, in);
    } else {
      field.set(value, readField<Type>(in));
    }
  });
  runSteps<ItemKind::afterReading>(value);
}

template <Streamed T>
Ptr<NboAttrLog::Out> const& operator<<(Ptr<NboAttrLog::Out> const& out, T const& value) {
  writeField(*out, value);
  return out;
}

namespace NboAttrLog {
using Zav::operator<<;  // where lookup finds it for a plain number too
}

}  // namespace Zav
