#pragma once

// A reader's private memory of what it has told its listener: for each key, the stamp of the row
// that it last reported. Comparing it with the index is how a reader that fell behind, or whose
// file was replaced, finds every key whose row differs from what it last heard of.

#include <cstddef>
#include <vector>

#include <pondo/Table.h>
#include <zav/core/Types.h>

namespace Pondo {

class KeyShadow {
 public:
  /// Never the stamp of a row: what a key's stamp becomes when its file is replaced.
  static constexpr U64 unknown = ~U64{0};

  explicit KeyShadow(U32 keySize) : keySize_(keySize) {}

  std::size_t size() const { return size_; }

  /// The stamp last told of for `key`, and the pass that last saw it, or null for none.
  struct Known {
    U64 stamp;
    U32 epoch;
  };
  Known* find(Key key);

  void set(Key key, Known known);
  void erase(Key key);

  /// Slots, for a walk that may erase the one it stands on. A walk starts again when the
  /// generation changes, for then every key may have moved.
  std::size_t slots() const { return state_.size(); }
  U64 generation() const { return generation_; }
  Known* at(std::size_t slot, Key& key);
  void eraseAt(std::size_t slot);

  void forgetStamps();

 private:
  enum class State : U8 { empty, full, erased };

  std::size_t bucketOf(U32 hash) const;
  std::byte* keyAt(std::size_t slot) { return keys_.data() + slot * keySize_; }
  std::size_t probe(Key key);  // the key's slot, or the first free one on its way
  void rehash(std::size_t slots);

  U32 keySize_;
  std::size_t size_ = 0;
  std::size_t erased_ = 0;
  U32 shift_ = 64;
  U64 generation_ = 0;
  std::vector<State> state_;
  std::vector<Known> known_;
  std::vector<U32> hashes_;
  std::vector<std::byte> keys_;
};

}  // namespace Pondo
