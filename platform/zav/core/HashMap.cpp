#include <bit>

#include <zav/core/HashMap.h>

namespace Zav {

HashMap2018Generic::Link* HashMap2018Generic::firstFrom(std::size_t bucket) const {
  for (; bucket < buckets_.size(); ++bucket) {
    if (buckets_[bucket] != nullptr) return buckets_[bucket];
  }
  return nullptr;
}

void HashMap2018Generic::reserve(U32 count) {
  if (count <= bucketCount()) return;
  std::vector<Link*> old(std::bit_ceil(count));
  buckets_.swap(old);

  // Each old chain falls into runs, one for each new bucket; it only has to be cut between them.
  for (Link* link : old) {
    while (link != nullptr) {
      std::size_t const bucket = bucketOf(link->hash);
      buckets_[bucket] = link;
      while (link->next != nullptr && bucketOf(link->next->hash) == bucket) link = link->next;
      link = std::exchange(link->next, nullptr);
    }
  }
}

// Places are found by const lookups, but always point into this map's own chains.

void HashMap2018Generic::insert(Link* const* place, Link* link) noexcept {
  link->next = std::exchange(*const_cast<Link**>(place), link);
  ++count_;
}

void HashMap2018Generic::unlink(Link* const* place) noexcept {
  *const_cast<Link**>(place) = (*place)->next;
  ++generation_;
  if (--count_ == 0) buckets_ = std::vector<Link*>();
}

void HashMap2018Generic::swap(HashMap2018Generic& other) noexcept {
  buckets_.swap(other.buckets_);
  std::swap(count_, other.count_);
  ++generation_;
  ++other.generation_;
}

}  // namespace Zav
