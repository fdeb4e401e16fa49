#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include <zav/core/Types.h>
#include <zav/core/Walk.h>

namespace Quillo {

/// Raises `Bravik::InvalidSizeException` for `count` elements where `limit` fit.
[[noreturn]] void throwTooManyElements(U32 limit, U32 count, std::span<std::byte const> buffer);

/// A count and a fixed number of slots, inside the value that holds it.
///
/// Slots below the count are the content; one of them that holds the default element is a hole.
/// Slots at or past the count read as the default, but their bytes are never read or written, so
/// every operation costs what the content costs and nothing for the capacity.
template <typename Element, typename Index, U32 slots>
class PodArray {
  static_assert(std::is_trivially_copyable_v<Element> && alignof(Element) <= alignof(U32));
  static_assert(Index::maxSize() == slots);

 public:
  using Key = Index;
  using Member = Element;
  static constexpr U32 capacity = slots;

  /// Visits the slots below the count, holes included, and looks at the count anew at each step.
  class IteratorConst : public Zav::Walk<IteratorConst> {
   public:
    IteratorConst(PodArray const& array, U32 slot) : array_(&array), slot_(slot) {}

    explicit operator bool() const { return slot_ < array_->count_; }
    Index key() const { return slot_ < capacity ? Index(slot_) : Index(); }
    Element value() const { return *this ? array_->load(slot_) : Element(); }
    Element operator*() const { return value(); }

    IteratorConst& operator++() {
      slot_ = slot_ + 1 < array_->count_ ? slot_ + 1 : capacity;
      return *this;
    }

   private:
    friend PodArray;
    PodArray const* array_;
    U32 slot_;  // `capacity` once it has run off the end
  };

  /// Comes from an array that may be changed, so `remove` accepts it.
  class Iterator : public IteratorConst {
   public:
    explicit Iterator(PodArray& array) : IteratorConst(array, 0) {}
  };

  // Not `= default`, under which `PodArray()` would zero every slot.
  PodArray() {}
  PodArray(PodArray const& other) { copyFrom(other); }
  PodArray& operator=(PodArray const& other) {
    if (this != &other) copyFrom(other);
    return *this;
  }

  U32 count() const { return count_; }
  bool isMemberOf(Index index) const { return index.value() < count_; }

  Element get(Index index) const {
    index.checkBounds();
    return isMemberOf(index) ? load(index.value()) : Element();
  }

  /// Slots that this skips become holes.
  void set(Index index, Element const& element) {
    index.checkBounds();
    for (; count_ < index.value(); ++count_) store(count_, Element());
    if (count_ == index.value()) ++count_;
    store(index.value(), element);
  }

  /// Replaces the content by the `count` elements that `buffer` starts with, at any alignment.
  /// If they are too many for the array or for the buffer, it changes nothing and raises an error.
  void set(std::span<std::byte const> buffer, U32 count) {
    if (count > capacity) throwTooManyElements(capacity, count, buffer);
    if (count * sizeof(Element) > buffer.size()) {
      throwTooManyElements(static_cast<U32>(buffer.size() / sizeof(Element)), count, buffer);
    }
    if (count != 0) std::memmove(slots_.data(), buffer.data(), count * sizeof(Element));
    count_ = count;
  }

  /// Removing the last element also drops the holes before it; removing an earlier one leaves a
  /// hole. Nothing ever moves.
  Element remove(Index index) { return removeSlot(index.value()); }
  Element remove(Iterator const& position) { return removeSlot(position.slot_); }
  void removeAll() { count_ = 0; }

  IteratorConst iteratorConst() const { return {*this, 0}; }
  IteratorConst iteratorConst(Index from) const {
    return {*this, isMemberOf(from) ? U32{from.value()} : capacity};
  }
  Iterator iterator() { return Iterator(*this); }

  /// The slots below the count.
  std::span<std::byte const> bytes() const { return {slots_.data(), count_ * sizeof(Element)}; }

  bool operator==(PodArray const& other) const {
    if (count_ != other.count_) return false;
    for (U32 slot = 0; slot != count_; ++slot) {
      if (load(slot) != other.load(slot)) return false;
    }
    return true;
  }

 private:
  Element load(U32 slot) const {
    Element element;
    std::memcpy(static_cast<void*>(&element), &slots_[slot * sizeof(Element)], sizeof element);
    return element;
  }

  void store(U32 slot, Element const& element) {
    std::memcpy(&slots_[slot * sizeof(Element)], &element, sizeof element);
  }

  void copyFrom(PodArray const& other) { set(other.bytes(), other.count_); }

  Element removeSlot(U32 slot) {
    if (slot >= capacity || slot >= count_) return Element();
    Element const removed = load(slot);
    store(slot, Element());
    if (slot == count_ - 1) {
      while (count_ != 0 && load(count_ - 1) == Element()) --count_;
    }
    return removed;
  }

  U32 count_ = 0;
  std::array<std::byte, capacity * sizeof(Element)> slots_;
};

}  // namespace Quillo
