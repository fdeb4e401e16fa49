#pragma once

// The fields of the attribute log, in network byte order. A number takes its own width, a flag one
// byte, a float the four of its IEEE 754 form, and a text a 32-bit length and then its bytes.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/endian/conversion.hpp>

#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/core/Types.h>

namespace Zav {

/// Marks the constructor that reads a value from the attribute log.
struct StreamBogon {};

namespace NboAttrLog {

class Demuxer;

/// Collects fields. An output's own writer also names its output, by which adapters know it.
class Out : public PtrInterface {
 public:
  /// Whether the output takes another record now. A writer of no output always has room.
  virtual bool hasSufficientBuffer() const { return true; }
  /// The output whose records the writer collects, or null.
  virtual Demuxer* demuxer() const { return nullptr; }

  template <std::integral T>
  void put(T number) {
    if constexpr (std::same_as<T, bool>) {
      put(static_cast<U8>(number));
    } else {
      T const wire = boost::endian::native_to_big(number);
      append(&wire, sizeof wire);
    }
  }
  void put(float number) { put(std::bit_cast<U32>(number)); }
  void put(String const& text);

  /// Bytes as they are, such as those of an address.
  void put(std::span<U8 const> bytes) { append(bytes.data(), bytes.size()); }

  /// All that has been written; valid until the next write.
  std::span<U8 const> bytes() const { return {room_.data(), size_}; }
  void clear() { size_ = 0; }

 private:
  // Fields are small and many, so a write is a copy into room kept from one record to the next.
  void append(void const* data, std::size_t size) {
    if (room_.size() - size_ < size) [[unlikely]]
      grow(size);
    std::memcpy(room_.data() + size_, data, size);
    size_ += size;
  }
  void grow(std::size_t size);

  boost::container::small_vector<U8, 64> room_ =  // a key's form fits without the heap
      boost::container::small_vector<U8, 64>(64, boost::container::default_init);
  std::size_t size_ = 0;
};

/// Reads fields from bytes that it does not own and does not trust: one that is cut short or
/// malformed raises `RangeException`.
class In : public PtrInterface {
 public:
  explicit In(std::span<U8 const> bytes) : rest_(bytes) {}

  template <typename T>
  T next() {
    if constexpr (std::same_as<T, bool>) {
      return nextbool();
    } else if constexpr (std::same_as<T, float>) {
      return std::bit_cast<float>(nextU32());
    } else if constexpr (std::derived_from<T, String>) {
      return nextString();
    } else {
      return boost::endian::endian_load<T, sizeof(T), boost::endian::order::big>(take(sizeof(T)));
    }
  }

  U8 nextU8() { return next<U8>(); }
  U16 nextU16() { return next<U16>(); }
  U32 nextU32() { return next<U32>(); }
  U64 nextU64() { return next<U64>(); }
  bool nextbool();
  String nextString();

  /// The next `size` bytes as they are.
  std::span<U8 const> nextBytes(std::size_t size) { return {take(size), size}; }

  std::size_t remaining() const { return rest_.size(); }
  std::span<U8 const> rest() const { return rest_; }

 private:
  U8 const* take(std::size_t size) {
    if (size > rest_.size()) [[unlikely]]
      cutShort();
    U8 const* const taken = rest_.data();
    rest_ = rest_.subspan(size);
    return taken;
  }
  [[noreturn]] static void cutShort();

  std::span<U8 const> rest_;
};

}  // namespace NboAttrLog
}  // namespace Zav
