#pragma once

// Members for types that lie in shared memory. A 32-bit and a 64-bit process must agree on every
// byte of such a type, and must survive any bytes that the other one left there.

#include <array>
#include <bit>
#include <cstddef>
#include <type_traits>

#include <zav/core/Types.h>

namespace Zav {

static_assert(std::endian::native == std::endian::little);

/// A 64-bit number on a 4-byte boundary, where 32-bit x86 puts it.
class Packed64 {
 public:
  using Held = U64;

  constexpr Packed64(U64 value = 0) : halves_(std::bit_cast<Halves>(value)) {}
  constexpr operator U64() const { return std::bit_cast<U64>(halves_); }

 private:
  using Halves = std::array<U32, 2>;
  Halves halves_;
};

/// A truth value for which every byte is valid. Merely loading a `bool` that holds 2 is undefined.
class Flag {
 public:
  using Held = bool;

  constexpr Flag(bool value = false) : byte_(value ? 1 : 0) {}
  constexpr operator bool() const { return byte_ != 0; }

 private:
  U8 byte_;
};

/// Padding with a name, so that it is zero and no derived type moves into it.
template <std::size_t size>
struct Padding {
  std::array<U8, size> zeros{};
};

/// What a member stands for in the model: `U64` for a `Packed64`, otherwise mostly itself.
template <typename Member>
struct HeldBy {
  using Type = Member;
};

template <typename Member>
requires requires { typename Member::Held; }
struct HeldBy<Member> {
  using Type = typename Member::Held;
};

/// To be asserted of every type that lies in shared memory. A type that is copied there as plain
/// bytes must have named all of its padding.
template <typename T, std::size_t size>
constexpr bool sharedLayout = sizeof(T) == size && alignof(T) <= 4 &&
                              (!std::is_trivially_copyable_v<T> ||
                               std::has_unique_object_representations_v<T>);

}  // namespace Zav
