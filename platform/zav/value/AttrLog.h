#pragma once

// The fields of the attribute log, in network byte order. A number takes its own width, a flag one
// byte, a float the four of its IEEE 754 form, and a text a 32-bit length and then its bytes.

#include <bit>
#include <concepts>
#include <cstddef>
#include <span>
#include <vector>

#include <boost/endian/conversion.hpp>

#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/core/Types.h>

namespace Zav {

/// Marks the constructor that reads a value from the attribute log.
struct StreamBogon {};

namespace NboAttrLog {

/// Collects fields.
class Out : public PtrInterface {
 public:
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

  /// All that has been written; valid until the next write.
  std::span<U8 const> bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  void append(void const* data, std::size_t size);

  std::vector<U8> bytes_;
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

  std::size_t remaining() const { return rest_.size(); }
  std::span<U8 const> rest() const { return rest_; }

 private:
  U8 const* take(std::size_t size);

  std::span<U8 const> rest_;
};

}  // namespace NboAttrLog
}  // namespace Zav
