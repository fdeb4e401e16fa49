/*
 * Maps fixed-size keys to Known entries in a hash table with linear probing. Erased slots stay
 * marked so that probes run on past them, and set rebuilds the table before full and erased slots
 * together exceed three quarters. That leaves an empty slot, without which probe could loop
 * forever. A rebuild moves the entries, so pointers from find and at must not be kept across set.
 */
#include <bit>
#include <cstring>
#include <optional>

#include <pondo/KeyShadow.h>

namespace Pondo {

std::size_t KeyShadow::bucketOf(U32 hash) const {
  // The top bits of the product pick the bucket: 16 slots give a shift of 60, hence 0 to 15.
  return static_cast<std::size_t>(hash * U64{0x9E37'79B9'7F4A'7C15} >>
                                  shift_);  // the caller's hash may be a plain count
}

std::size_t KeyShadow::probe(Key key) {
  std::size_t const mask = state_.size() - 1;
  std::optional<std::size_t> reusable;
  for (std::size_t slot = bucketOf(key.hash);; slot = (slot + 1) & mask) {
    State const state = state_[slot];
    if (state == State::empty) return reusable.value_or(slot);
    if (state == State::erased) {
      // Only remembered, since the key may still sit further along; taking this slot at once could
      // store it twice.
      if (!reusable) reusable = slot;
    } else if (hashes_[slot] == key.hash &&
               std::memcmp(keyAt(slot), key.bytes.data(), keySize_) == 0) {
      return slot;
    }
  }
}

KeyShadow::Known* KeyShadow::find(Key key) {
  if (size_ == 0) return nullptr;
  std::size_t const slot = probe(key);
  return state_[slot] == State::full ? &known_[slot] : nullptr;
}

void KeyShadow::set(Key key, Known known) {
  // With 12 of 16 slots full, a 13th gives 52 > 48, and bit_ceil(40) makes 64 slots. The mask in
  // probe needs this power of two.
  if ((size_ + erased_ + 1) * 4 > state_.size() * 3) rehash(std::bit_ceil((size_ + 1) * 2 + 14));
  std::size_t const slot = probe(key);
  if (state_[slot] != State::full) {
    if (state_[slot] == State::erased) --erased_;
    state_[slot] = State::full;
    hashes_[slot] = key.hash;
    std::memcpy(keyAt(slot), key.bytes.data(), keySize_);
    ++size_;
  }
  known_[slot] = known;
}

void KeyShadow::erase(Key key) {
  if (size_ == 0) return;
  if (std::size_t const slot = probe(key); state_[slot] == State::full) eraseAt(slot);
}

KeyShadow::Known* KeyShadow::at(std::size_t slot, Key& key) {
  if (state_[slot] != State::full) return nullptr;
  key = {hashes_[slot], {keyAt(slot), keySize_}};
  return &known_[slot];
}

void KeyShadow::eraseAt(std::size_t slot) {
  state_[slot] = State::erased;
  --size_;
  ++erased_;
}

void KeyShadow::forgetStamps() {
  for (std::size_t slot = 0; slot != state_.size(); ++slot) known_[slot].stamp = unknown;
}

void KeyShadow::rehash(std::size_t slots) {
  KeyShadow old(keySize_);
  std::swap(*this, old);
  // The swap left fresh members here, so the count continues from the old table.
  generation_ = old.generation_ + 1;
  state_.assign(slots, State::empty);
  known_.resize(slots);
  hashes_.resize(slots);
  keys_.resize(slots * keySize_);
  shift_ = 64 - static_cast<U32>(std::countr_zero(slots));
  for (std::size_t slot = 0; slot != old.slots(); ++slot) {
    Key key;
    if (Known* const known = old.at(slot, key)) set(key, *known);
  }
}

}  // namespace Pondo
