#pragma once

// Reflected operations on an entity: its descriptor's attribute, iterator and observer entry
// points. Each attribute is reached through the same operations as the entity's own members use,
// so a change made by reflection notifies like any other.

#include <concepts>
#include <functional>

#include <zav/entity/Entity.h>
#include <zav/reflection/GenericIf.h>
#include <zav/reflection/ValueOperations.h>

namespace Zav {

namespace GenericIfImpl {

/// Hands one notification to a generic observer, the key wrapped in a handle, when `type` or a
/// base of it has the attribute.
void forwardRawAttribute(GenericIfNotifiee& observer, ZavType const& type, AttributeId id,
                         void const* key, ZavType const* keyType);

/// An observer of `T`, and so of `T`'s entities alone, that forwards each notification of `T`'s
/// attributes to a generic observer, which must outlive it; those of a type derived from `T`
/// it does not know.
template <typename T>
class GenericIfNotifiee_ final : public T::NotifieeConst {
 public:
  explicit GenericIfNotifiee_(GenericIfNotifiee& observer) : observer_(observer) {}

  static Ptr<PtrInterface> make(GenericIfNotifiee* observer) {
    if (observer == nullptr) throw TypeException("A generic observer is needed");
    return allocate<GenericIfNotifiee_>(*observer);
  }

  bool onAttribute(AttributeId id, void const* key, ZavType const* keyType) override {
    forwardRawAttribute(observer_, T::_zavType, id, key, keyType);
    return true;
  }

 private:
  GenericIfNotifiee& observer_;
};

template <typename Owner, typename Member, typename Handler>
Ptr<GenericIf> operateOn(ScalarAttribute<Owner, Member, Handler> const& attribute,
                         std::type_identity_t<Owner>& owner, Request const& request) {
  if (request.op.code == AttributeOp::get) return wrapAttrValue(owner.*attribute.member);
  if (request.op.code != AttributeOp::set) throwOpNotSupportedException(request.op);
  assignScalar(owner, attribute, request.valueAs<Member>());
  return nullptr;
}

template <typename Owner, typename Map, typename Handler, typename KeyOf>
Ptr<GenericIf> operateOn(MembersAttribute<Owner, Map, Handler, KeyOf> const& attribute,
                         std::type_identity_t<Owner>& owner, Request const& request) {
  using Key = typename Map::Key;
  using Member = typename Map::Member;
  Map const& map = owner.*attribute.member;
  switch (request.op.code) {
    case AttributeOp::get:
      return wrapAttrValue(map.get(request.keyAs<Key>()));
    case AttributeOp::set:
      if constexpr (std::is_null_pointer_v<KeyOf>) {
        assignMember(owner, attribute, request.keyAs<Key>(), request.valueAs<Member>());
      } else {
        // Under the key that the member holds, whatever key came with it.
        Member const& member = request.valueAs<Member>();
        assignMember(owner, attribute, std::invoke(attribute.keyOf, member), member);
      }
      return nullptr;
    case AttributeOp::remove:
      return wrapAttrValue(removeMember(owner, attribute, request.keyAs<Key>()));
    case AttributeOp::count:
      return wrap(map.count());
    case AttributeOp::buckets:
      return wrap(map.bucketCount());
    case AttributeOp::contains:
      return wrap(map.isMemberOf(request.keyAs<Key>()));
    default:
      throwOpNotSupportedException(request.op);
  }
}

/// The operations of a collection of entities that are not the member's own: making one from
/// its name, or storing a reference to one.
template <typename Attribute, typename Owner>
Ptr<GenericIf> operateOnEntities(Attribute const& attribute, Owner& owner, Request const& request) {
  auto const& map = owner.*attribute.member;
  switch (request.op.code) {
    case AttributeOp::get:
      return wrapAttrValue(map.get(request.keyAs<Name>()));
    case AttributeOp::set:
      if constexpr (OfKind<Attribute, ItemKind::children>) {
        return wrapAttrValue(adoptMember(owner, attribute, request.keyAs<Name>()));
      } else {
        // The value is the entity itself, or null.
        using Target = typename Attribute::Type::Member::element_type;
        auto const* const object = static_cast<PtrInterface const*>(request.value);
        assignReference(owner, attribute, Ptr<Target>(static_cast<Target*>(object)));
        return nullptr;
      }
    case AttributeOp::remove:
      return wrapAttrValue(removeMember(owner, attribute, request.keyAs<Name>()));
    case AttributeOp::count:
      return wrap(map.count());
    case AttributeOp::buckets:
      return wrap(map.bucketCount());
    case AttributeOp::contains:
      return wrap(map.isMemberOf(request.keyAs<Name>()));
    default:
      throwOpNotSupportedException(request.op);
  }
}

template <typename Owner, typename Child, typename Handler>
Ptr<GenericIf> operateOn(ChildrenAttribute<Owner, Child, Handler> const& attribute,
                         std::type_identity_t<Owner>& owner, Request const& request) {
  return operateOnEntities(attribute, owner, request);
}

template <typename Owner, typename Target, typename Handler>
Ptr<GenericIf> operateOn(ReferencesAttribute<Owner, Target, Handler> const& attribute,
                         std::type_identity_t<Owner>& owner, Request const& request) {
  return operateOnEntities(attribute, owner, request);
}

/// Any child of the entity, by name; nothing changes through it.
template <typename Owner>
Ptr<GenericIf> operateOn(ChildEntitiesAttribute const&, Owner& owner, Request const& request) {
  switch (request.op.code) {
    case AttributeOp::get:
      return wrapAttrValue(owner.zavChildNamed(request.keyAs<Name>()));
    case AttributeOp::contains:
      return wrap(owner.zavChildNamed(request.keyAs<Name>()) != nullptr);
    default:
      throwOpNotSupportedException(request.op);
  }
}

template <typename Item>
concept Iterable = OfKind<Item, ItemKind::members, ItemKind::children, ItemKind::references>;

template <Iterable Item, typename Owner>
void* iteratorOn(Item const& attribute, Owner& owner, void const* key,
                 IteratorVTable const** functions) {
  using Map = typename Item::Type;
  using Iterator = typename Map::IteratorConst;
  Map const& map = owner.*attribute.member;
  *functions = &iteratorFunctions<Iterator>;
  return new Iterator(key ? map.iteratorConst(*static_cast<typename Map::Key const*>(key))
                          : map.iteratorConst());
}

template <typename T>
Ptr<GenericIf> entityAttributeOp(void* object, bool /*isConst*/, AttributeOp const& op, void* key,
                                 void* value, bool* unhandled) {
  T& self = static_cast<T&>(*static_cast<PtrInterface*>(object));
  Request const request{op, key, value};
  Ptr<GenericIf> result;
  bool found = false;
  if (op.attr != nullptr) {
    forEachOwnAttribute<T>([&](auto const& attribute) {
      if (found || attribute.id != op.attr->id) return;
      found = true;
      result = operateOn(attribute, self, request);
    });
  }
  if (!found && unhandled != nullptr) *unhandled = true;
  return result;
}

template <typename T>
void* entityIteratorAt(void* object, ZavAttr const* attr, void* key,
                       IteratorVTable const** functions) {
  T& self = static_cast<T&>(*static_cast<PtrInterface*>(object));
  void* state = nullptr;
  forEachOwnAttribute<T>([&](auto const& attribute) {
    if constexpr (requires { iteratorOn(attribute, self, key, functions); }) {
      if (state == nullptr && attribute.id == attr->id) {
        state = iteratorOn(attribute, self, key, functions);
      }
    }
  });
  return state;
}

template <typename T>
void* entityIterator(void* object, ZavAttr const* attr, IteratorVTable const** functions) {
  return entityIteratorAt<T>(object, attr, nullptr, functions);
}

/// Whether a collection of `T` makes entities, its children.
template <typename T>
constexpr bool holdsChildren() {
  bool found = false;
  forEachAttribute<T>(
      [&]<typename Item>(Item const&) { found = found || OfKind<Item, ItemKind::children>; });
  return found;
}

template <typename T>
constexpr bool holdsIterable() {
  bool found = false;
  forEachOwnAttribute<T>([&]<typename Item>(Item const&) {
    found = found || Iterable<Item> || OfKind<Item, ItemKind::shared>;
  });
  return found;
}

}  // namespace GenericIfImpl
}  // namespace Zav
