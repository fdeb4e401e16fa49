#pragma once

// Hashes order shared tables and collections, so they are the same in every process and on both
// targets, and must not change.

#include <cstddef>
#include <cstring>
#include <type_traits>

#include <zav/core/Layout.h>
#include <zav/core/Types.h>

namespace Zav {

/// Jenkins's one-at-a-time hash, the hash of most values.
class OneAtATimeHash {
 public:
  template <unsigned size>
  void mix(void const* piece) {
    for (unsigned i = 0; i != size; ++i) {
      state_ += static_cast<U8 const*>(piece)[i];
      state_ += state_ << 10;
      state_ ^= state_ >> 6;
    }
  }

  U32 result() const {
    U32 hash = state_ + (state_ << 3);
    hash ^= hash >> 11;
    return hash + (hash << 15);
  }

 private:
  U32 state_ = 0;
};

/// The runtime's mixer: one multiplication for a piece of up to eight bytes.
class Hash {
 public:
  template <unsigned size>
  void mix(void const* piece) {
    static_assert(size <= sizeof(U64));
    U64 word = 0;
    std::memcpy(&word, piece, size);
    state_ = scramble(state_ ^ word);
    length_ += size;
  }

  U32 result() const { return static_cast<U32>(scramble(state_ + length_) >> 32); }

 private:
  static U64 scramble(U64 word) {
    constexpr U64 goldenRatio = 0x9E3779B97F4A7C15;
    word *= goldenRatio;
    return word ^ (word >> 32);
  }

  Packed64 state_;
  U32 length_ = 0;
};

/// Feeds one piece: a number, flag or enumeration as its own bytes, a value as its `hash()`.
template <typename Hasher, typename Piece>
void feed(Hasher& hasher, Piece const& piece) {
  if constexpr (std::is_integral_v<Piece> || std::is_enum_v<Piece>) {
    hasher.template mix<sizeof piece>(&piece);
  } else {
    feed(hasher, U32{piece.hash()});
  }
}

template <typename... Pieces>
U32 oneAtATimeHash(Pieces const&... pieces) {
  OneAtATimeHash hasher;
  (feed(hasher, pieces), ...);
  return hasher.result();
}

template <typename... Pieces>
U32 mixedHash(Pieces const&... pieces) {
  Hash hasher;
  (feed(hasher, pieces), ...);
  return hasher.result();
}

}  // namespace Zav
