#pragma once

// The in-process map. Its invariant: members lie in the order of their keys' hashes, and of the
// keys themselves where hashes are equal. A bucket is chosen by the top bits of the hash, so that
// order holds at every size. Hence two maps with the same keys walk alike, and a walk can go on
// from any key, present or not, whatever has happened to the map meanwhile.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include <zav/core/Hash.h>
#include <zav/core/Types.h>
#include <zav/core/Walk.h>

namespace Zav {

/// The buckets and chains of a map; it knows hashes, but not keys.
class HashMap2018Generic {
 public:
  HashMap2018Generic(HashMap2018Generic const&) = delete;
  HashMap2018Generic& operator=(HashMap2018Generic const&) = delete;

  U32 count() const { return count_; }
  U32 bucketCount() const { return static_cast<U32>(buckets_.size()); }

 protected:
  struct Link {
    Link* next;
    U32 hash;
  };

  HashMap2018Generic() = default;
  ~HashMap2018Generic() = default;

  /// The head of the chain for `hash`. There must be buckets.
  Link* const* chain(U32 hash) const { return &buckets_[bucketOf(hash)]; }

  Link* first() const { return firstFrom(0); }

  /// `link`, or at the end of the chain for `hash` the first link of a later chain.
  Link* orLater(Link* link, U32 hash) const { return link ? link : firstFrom(bucketOf(hash) + 1); }

  /// Makes room for `count` members. It moves chains, so call it before looking for a place.
  void reserve(U32 count);
  void insert(Link* const* place, Link* link) noexcept;
  void unlink(Link* const* place) noexcept;
  void swap(HashMap2018Generic& other) noexcept;

  /// Changes whenever a link that an iterator stands on may have gone.
  U64 generation() const { return generation_; }

 private:
  U32 bucketOf(U32 hash) const { return static_cast<U32>(U64{hash} * bucketCount() >> 32); }
  Link* firstFrom(std::size_t bucket) const;

  std::vector<Link*> buckets_;  // none while the map is empty
  U32 count_ = 0;
  U64 generation_ = 0;
};

/// A key is a number, an enumeration, or a value with `hash()`, `==` and `<`.
template <typename KeyType, typename MemberType>
class HashMap2018 : public HashMap2018Generic {
  struct Node;

 public:
  using Key = KeyType;
  using Member = MemberType;

  /// Stays usable however the map changes, and visits each member that stays exactly once.
  class IteratorConst : public Walk<IteratorConst> {
   public:
    explicit operator bool() const { return node_ != nullptr; }
    Key const& key() const { return key_; }
    Member value() const {
      if (!node_) return Member();
      return isCurrent() ? node_->member : map_->get(key_);
    }
    std::pair<Key, Member> operator*() const { return {key_, value()}; }

    IteratorConst& operator++() {
      if (node_) standOn(isCurrent() ? map_->orLater(node_->next, node_->hash) : map_->after(key_));
      return *this;
    }

   private:
    friend HashMap2018;
    IteratorConst(HashMap2018 const& map, Link const* link) : map_(&map) { standOn(link); }

    bool isCurrent() const { return generation_ == map_->generation(); }
    void standOn(Link const* link) {
      node_ = static_cast<Node const*>(link);
      key_ = node_ ? node_->key : Key();
      generation_ = map_->generation();
    }

    HashMap2018 const* map_;
    Node const* node_ = nullptr;
    Key key_{};
    U64 generation_ = 0;
  };

  HashMap2018() = default;
  HashMap2018(HashMap2018 const& other) : HashMap2018() {
    reserve(other.count());
    for (auto const& [key, member] : other.iteratorConst()) set(key, member);
  }
  HashMap2018(HashMap2018&& other) noexcept { swap(other); }
  HashMap2018& operator=(HashMap2018 other) noexcept {
    swap(other);
    return *this;
  }
  ~HashMap2018() {
    for (Link* link = first(); link != nullptr;) {
      delete static_cast<Node*>(std::exchange(link, orLater(link->next, link->hash)));
    }
  }

  bool isMemberOf(Key const& key) const { return find(key) != nullptr; }

  /// The default member for an absent key.
  Member get(Key const& key) const {
    Node const* const node = find(key);
    return node ? node->member : Member();
  }

  void set(Key const& key, Member const& member) {
    reserve(count() + 1);
    Place const place = placeOf(key);
    if (place.node) {
      place.node->member = member;
    } else {
      insert(place.link, new Node{{nullptr, place.hash}, key, member});
    }
  }

  /// The removed member, or the default.
  Member remove(Key const& key) {
    if (count() == 0) return Member();
    Place const place = placeOf(key);
    if (!place.node) return Member();
    Member removed = std::move(place.node->member);
    unlink(place.link);
    delete place.node;
    return removed;
  }

  void removeAll() { *this = HashMap2018(); }

  IteratorConst iteratorConst() const { return {*this, first()}; }

  /// At `key`, or at the end when it is absent.
  IteratorConst iteratorConst(Key const& key) const { return {*this, find(key)}; }

  /// At the first member after `key` in the map's order, whether `key` is a member or not; where
  /// an interrupted walk goes on.
  IteratorConst iteratorConstAfter(Key const& key) const { return {*this, after(key)}; }

 private:
  struct Node : Link {
    Key key;
    Member member;
  };

  /// Where a key lies, or would lie.
  struct Place {
    Link* const* link;
    Node* node;  // null when the key is absent
    U32 hash;
  };

  static U32 hashOf(Key const& key) {
    if constexpr (std::is_class_v<Key>) {
      return key.hash();
    } else {
      return mixedHash(key);
    }
  }

  Place placeOf(Key const& key) const {
    U32 const hash = hashOf(key);
    Link* const* link = chain(hash);
    for (; *link != nullptr && (*link)->hash <= hash; link = &(*link)->next) {
      if ((*link)->hash != hash) continue;
      auto* const node = static_cast<Node*>(*link);
      if (node->key == key) return {link, node, hash};
      if (key < node->key) break;
    }
    return {link, nullptr, hash};
  }

  Node const* find(Key const& key) const { return count() == 0 ? nullptr : placeOf(key).node; }

  Link const* after(Key const& key) const {
    if (count() == 0) return nullptr;
    Place const place = placeOf(key);
    return orLater(place.node ? place.node->next : *place.link, place.hash);
  }
};

}  // namespace Zav
