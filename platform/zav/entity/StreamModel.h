#pragma once

// What the attribute log needs of an entity type, derived from its model: its streamed attributes,
// each with the operations that write and apply its records, and the names under which the entity
// is announced. Keys travel in their attribute-log form; a set of the keys whose changes wait
// holds the keys themselves.

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>
#include <zav/value/AttrLogForm.h>

namespace Zav {

/// Told the key of each member that a received record changes, before the change is made.
class ApplyScope {
 public:
  virtual void keyIs(std::string const& key) = 0;

 protected:
  ~ApplyScope() = default;
};

/// The keys of a collection's members whose latest state waits for one output. The stream names
/// a key by its attribute-log form; the set holds the key itself.
class DirtyKeys {
 public:
  virtual ~DirtyKeys() = default;

  virtual void insert(std::string const& key) = 0;
  virtual void erase(std::string const& key) = 0;
  virtual std::size_t size() const = 0;
  bool empty() const { return size() == 0; }
  /// The first key after `after` in the collection's order, or the first of all; false for none.
  /// A drain that goes on from the last key it wrote meets each key once.
  virtual bool nextKey(std::string const* after, std::string& key) const = 0;
};

/// One streamed attribute. A member is named by its key's bytes in the attribute log.
struct StreamedAttribute {
  AttributeId id = 0;
  char const* name = nullptr;
  bool isCollection = false;
  /// The member's value alone goes in a record; the key is in it.
  bool keyInMember = false;
  /// The members are entities that the owner makes from their names; each streams on its own.
  bool isChildren = false;

  // Scalars.
  void (*writeValue)(Entity const& entity, NboAttrLog::Out& out) = nullptr;
  void (*applyValue)(Entity& entity, NboAttrLog::In& in) = nullptr;

  // Collections.
  void (*encodeKey)(void const* key, std::string& bytes) = nullptr;
  /// Writes the member's record, its key and value; false, with the key alone, when it is gone.
  bool (*writeMember)(Entity const& entity, std::string const& key, NboAttrLog::Out& out) = nullptr;
  void (*applyMember)(Entity& entity, NboAttrLog::In& in, bool removal,
                      ApplyScope& scope) = nullptr;
  void (*removeMember)(Entity& entity, std::string const& key) = nullptr;
  /// The first member after `after` in the collection's order, or the first of all.
  bool (*nextKey)(Entity const& entity, std::string const* after, std::string& key) = nullptr;
  /// Whether the collection holds a member of that key.
  bool (*holds)(Entity const& entity, std::string const& key) = nullptr;
  /// An empty set of the collection's keys.
  std::unique_ptr<DirtyKeys> (*dirtyKeys)() = nullptr;

  // Children.
  Ptr<Entity> (*childOf)(Entity const& entity, std::string const& key) = nullptr;
  /// The child of that name, made when there is none.
  Ptr<Entity> (*adoptChild)(Entity& entity, std::string const& key) = nullptr;
};

/// What one level of an entity type streams, beside what the levels above it stream: its own
/// attributes, the names under which an entity of the level is announced, and the collections
/// that a new peer gets whole.
struct StreamLevel {
  std::span<StreamedAttribute const> attributes;  ///< the level's own, in the order of their ids
  std::span<char const* const> typeNames;         ///< the level's, then its bases'
  std::span<AttributeId const> reqSync;           ///< the own collections' ids, then 0
};

namespace StreamImpl {

template <typename Pointer>
struct MemberOwner;

template <typename Member, typename Owner>
struct MemberOwner<Member Owner::*> {
  using Type = Owner;
};

template <typename T>
constexpr auto allAttributes() {
  if constexpr (Extends<T>) {
    return std::tuple_cat(allAttributes<BaseOf<T>>(), EntityImpl::ownAttributes<T>);
  } else {
    return EntityImpl::ownAttributes<T>;
  }
}

template <typename T>
inline constexpr auto attributesOf = allAttributes<T>();

template <typename Item>
constexpr bool isStreamed(Item const& item) {
  if constexpr (OfKind<Item, ItemKind::scalar, ItemKind::members, ItemKind::children>) {
    return item.flags == AttrFlags::streamedScalar || item.flags == AttrFlags::streamedCounter ||
           item.flags == AttrFlags::streamedMembers || item.flags == AttrFlags::ownedEntities;
  } else {
    return false;
  }
}

/// A key's attribute-log form, which also names it in the marks of changes.
template <typename Key>
std::string encode(Key const& key) {
  NboAttrLog::Out out;
  writeField(out, key);
  return {reinterpret_cast<char const*>(out.bytes().data()), out.bytes().size()};
}

template <typename Key>
Key decode(std::string const& bytes) {
  NboAttrLog::In in({reinterpret_cast<U8 const*>(bytes.data()), bytes.size()});
  return readField<Key>(in);
}

/// A set of keys of one type, hashed and ordered as a map keyed by them is: an address, a number
/// or an identifier is held as itself, with no text made for it.
template <typename Key>
class DirtyKeysOf final : public DirtyKeys {
 public:
  void insert(std::string const& key) override { keys_.set(decode<Key>(key), true); }
  void erase(std::string const& key) override {
    if (keys_.count() == 0) return;
    keys_.remove(decode<Key>(key));
    if (keys_.count() == 0) keys_.removeAll();  // a burst of marks keeps no room once drained
  }
  std::size_t size() const override { return keys_.count(); }
  bool nextKey(std::string const* after, std::string& key) const override {
    auto const position =
        after ? keys_.iteratorConstAfter(decode<Key>(*after)) : keys_.iteratorConst();
    if (!position) return false;
    key = encode(position.key());
    return true;
  }

  static std::unique_ptr<DirtyKeys> make() { return std::make_unique<DirtyKeysOf>(); }

 private:
  HashMap2018<Key, bool> keys_;
};

template <typename T, std::size_t index>
StreamedAttribute streamedAttribute() {
  static constexpr auto const& item = std::get<index>(attributesOf<T>);
  using Item = std::remove_cvref_t<decltype(item)>;
  using Owner = typename MemberOwner<std::remove_cv_t<decltype(Item::member)>>::Type;
  StreamedAttribute attribute;
  attribute.id = item.id;
  attribute.name = item.name;
  if constexpr (OfKind<Item, ItemKind::scalar>) {
    attribute.writeValue = [](Entity const& entity, NboAttrLog::Out& out) {
      auto const& owner = static_cast<Owner const&>(entity);
      writeField(out, owner.*item.member);
    };
    attribute.applyValue = [](Entity& entity, NboAttrLog::In& in) {
      auto& owner = static_cast<Owner&>(entity);
      assignScalar(owner, item, readField<typename Item::Type>(in));
    };
  } else if constexpr (OfKind<Item, ItemKind::children>) {
    using Map = typename Item::Type;
    attribute.isCollection = true;
    attribute.isChildren = true;
    attribute.encodeKey = [](void const* key, std::string& bytes) {
      bytes = encode(*static_cast<Name const*>(key));
    };
    attribute.dirtyKeys = &DirtyKeysOf<Name>::make;
    attribute.childOf = [](Entity const& entity, std::string const& key) -> Ptr<Entity> {
      Map const& map = static_cast<Owner const&>(entity).*item.member;
      return map.get(decode<Name>(key));
    };
    attribute.holds = [](Entity const& entity, std::string const& key) {
      Map const& map = static_cast<Owner const&>(entity).*item.member;
      return map.get(decode<Name>(key)) != nullptr;
    };
    attribute.adoptChild = [](Entity& entity, std::string const& key) -> Ptr<Entity> {
      return adoptMember(static_cast<Owner&>(entity), item, decode<Name>(key));
    };
    attribute.removeMember = [](Entity& entity, std::string const& key) {
      removeMember(static_cast<Owner&>(entity), item, decode<Name>(key));
    };
    attribute.nextKey = [](Entity const& entity, std::string const* after, std::string& key) {
      Map const& map = static_cast<Owner const&>(entity).*item.member;
      auto const position =
          after ? map.iteratorConstAfter(decode<Name>(*after)) : map.iteratorConst();
      if (!position) return false;
      key = encode(position.key());
      return true;
    };
  } else {
    using Map = typename Item::Type;
    using Key = typename Map::Key;
    using Member = typename Map::Member;
    constexpr bool keyInMember = !std::is_null_pointer_v<decltype(item.keyOf)>;
    attribute.isCollection = true;
    attribute.keyInMember = keyInMember;
    attribute.encodeKey = [](void const* key, std::string& bytes) {
      bytes = encode(*static_cast<Key const*>(key));
    };
    attribute.dirtyKeys = &DirtyKeysOf<Key>::make;
    attribute.writeMember = [](Entity const& entity, std::string const& key, NboAttrLog::Out& out) {
      Map const& map = static_cast<Owner const&>(entity).*item.member;
      Key const decoded = decode<Key>(key);
      bool const present = map.isMemberOf(decoded);
      if (!keyInMember || !present) writeField(out, decoded);
      if (present) writeField(out, map.get(decoded));
      return present;
    };
    attribute.applyMember =
        [](Entity& entity, NboAttrLog::In& in, bool removal, ApplyScope& scope) {
          auto& owner = static_cast<Owner&>(entity);
          if (removal) {
            Key const key = readField<Key>(in);
            scope.keyIs(encode(key));
            removeMember(owner, item, key);
          } else if constexpr (keyInMember) {
            Member const member = readField<Member>(in);
            Key const key = std::invoke(item.keyOf, member);
            scope.keyIs(encode(key));
            assignMember(owner, item, key, member);
          } else {
            Key const key = readField<Key>(in);
            Member const member = readField<Member>(in);
            scope.keyIs(encode(key));
            assignMember(owner, item, key, member);
          }
        };
    attribute.removeMember = [](Entity& entity, std::string const& key) {
      removeMember(static_cast<Owner&>(entity), item, decode<Key>(key));
    };
    attribute.holds = [](Entity const& entity, std::string const& key) {
      Map const& map = static_cast<Owner const&>(entity).*item.member;
      return map.isMemberOf(decode<Key>(key));
    };
    attribute.nextKey = [](Entity const& entity, std::string const* after, std::string& key) {
      Map const& map = static_cast<Owner const&>(entity).*item.member;
      auto const position =
          after ? map.iteratorConstAfter(decode<Key>(*after)) : map.iteratorConst();
      if (!position) return false;
      key = encode(position.key());
      return true;
    };
  }
  return attribute;
}

template <typename T, std::size_t index>
void addIfStreamed(std::vector<StreamedAttribute>& list) {
  constexpr auto const& item = std::get<index>(attributesOf<T>);
  using Item = std::remove_cvref_t<decltype(item)>;
  if constexpr (OfKind<Item, ItemKind::scalar, ItemKind::members, ItemKind::children>) {
    if constexpr (isStreamed(item)) list.push_back(streamedAttribute<T, index>());
  }
}

/// The deepest level of `T` that has an adapter of its own, or void.
template <typename T>
constexpr auto adapterLevel() {
  if constexpr (lists<T, ItemKind::streamAdapter>()) {
    return std::type_identity<T>();
  } else if constexpr (Extends<T>) {
    return adapterLevel<BaseOf<T>>();
  } else {
    return std::type_identity<void>();
  }
}

template <typename T>
using AdapterLevel = typename decltype(adapterLevel<T>())::type;

template <typename Level>
constexpr auto baseLevel() {
  if constexpr (Extends<Level>) {
    return adapterLevel<BaseOf<Level>>();
  } else {
    return std::type_identity<void>();
  }
}

/// The adapter level above `Level`, or void.
template <typename Level>
using BaseLevel = typename decltype(baseLevel<Level>())::type;

template <typename T>
constexpr std::size_t attributeCount() {
  if constexpr (std::is_void_v<T>) {
    return 0;
  } else {
    return std::tuple_size_v<std::remove_cvref_t<decltype(attributesOf<T>)>>;
  }
}

template <typename T>
void addNames(std::vector<char const*>& names) {
  if constexpr (!std::same_as<T, Entity>) {
    names.push_back(T::_zavType.name);
    addNames<BaseOf<T>>(names);
  }
}

/// A level's attributes follow those of the level above it in `attributesOf`: from the levels
/// between the two, and its own.
template <typename Level>
StreamLevel const& build() {
  static std::vector<StreamedAttribute> const attributes = [] {
    std::vector<StreamedAttribute> list;
    constexpr std::size_t first = attributeCount<BaseLevel<Level>>();
    [&]<std::size_t... i>(std::index_sequence<i...>) {
      (addIfStreamed<Level, first + i>(list), ...);
    }
    (std::make_index_sequence<attributeCount<Level>() - first>());
    std::ranges::sort(list, {}, &StreamedAttribute::id);
    return list;
  }();
  static std::vector<char const*> const names = [] {
    std::vector<char const*> list;
    addNames<Level>(list);
    return list;
  }();
  static std::vector<AttributeId> const reqSync = [] {
    std::vector<AttributeId> list;
    for (StreamedAttribute const& each : attributes) {
      if (each.isCollection) list.push_back(each.id);
    }
    if (!list.empty()) list.push_back(0);
    return list;
  }();
  static StreamLevel const level{attributes, names, reqSync};
  return level;
}

}  // namespace StreamImpl

/// What the adapter level `Level`, which lists `streamAdapter()`, streams of its own.
template <typename Level>
StreamLevel const& streamLevelOf() {
  return StreamImpl::build<Level>();
}

}  // namespace Zav
