#pragma once

// Entities: named, counted model objects with attributes, collections and observers.
//
// An entity states its attributes once, in its model (<zav/entity/Model.h>). Its operations are
// one-line members that name an attribute of the model and call the one implementation here:
//
//   void tableTypeIs(TunnelType value) { Zav::scalarIs<"tableType">(*this, value); }
//
// A change is stored first; then every registered observer of the attribute's level hears of it,
// synchronously and in the order in which they registered. An entity is used by one thread at a
// time, together with its observers.

#include <type_traits>

#include <zav/core/Exception.h>
#include <zav/core/Macros.h>
#include <zav/core/String.h>
#include <zav/entity/Model.h>
#include <zav/entity/Notifiee.h>
#include <zav/value/TypeOf.h>

namespace Zav {

class Dir;

/// The stream adapter of an entity type's level, <zav/log/AdapterOf.h>.
template <typename Level>
class StreamAdapterOf;

/// The id of a notification that observers by id do not hear.
inline constexpr AttributeId noAttribute = 0;

/// The observer class of `Observed`, derived from its base level's. It accepts only notifiers of
/// that type, and hears only the notifications of its level and those above it.
template <typename Observed, typename Base>
class NotifieeOf : public Base {
 public:
  using Notifier = Observed;

  Ptr<Observed const> notifier() const {
    return static_cast<Observed const*>(this->notifierObject());
  }

 protected:
  bool accepts(PtrInterface const& object) const override {
    return dynamic_cast<Observed const*>(&object) != nullptr;
  }
};

/// A named model object of the router, such as a tunnel table or a configuration input: it has
/// attributes, may hold children, and tells its observers of each change.
class Entity : public PtrInterface {
 public:
  class NotifieeConst;
  class ZavNboAttrLogSa;  // <zav/log/Adapter.h>

  static char const _zavName[];
  static ZavType const _zavType;
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  Entity(Entity const&) = delete;
  Entity& operator=(Entity const&) = delete;

  NotifieeList* notifieeList() const override { return &notifiees_; }
  ZavType const* fwkType() const override { return &_zavType; }

  virtual Name name() const { return name_; }
  virtual void nameIsFromBackup(Name const& name) { name_ = name; }

  /// Null for an entity that no collection of another holds.
  Entity* parent() const { return parent_; }
  AttributeId parentAttrId() const { return parentAttrId_; }
  void parentIs(Entity* parent);
  void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }

  /// The name of the parent's attribute that holds this entity; empty without a parent.
  String parentAttrName() const;

  /// The names from the root, joined by "/".
  String fullName() const;

  /// Told when the entity has got a parent, or lost it.
  virtual void handleParent(Ptr<Entity> const& parent);

  /// When the last reference has gone, the entity first lets go of its children, still whole, so
  /// that its observers hear of each; one of them may take a reference, which keeps the entity.
  /// An error that an observer raises meanwhile ends the process.
  void zeroReferencesIs(bool zero) override;

  /// Lets go of the members of the entity's collections of children: one walk that removes each,
  /// one notification each, and then, unless an observer has taken a reference meanwhile, the
  /// children that observers made during the walk, without a word.
  virtual void zavChildrenDelAll() {}

  /// The child of that name in any of the entity's collections of children, or null.
  virtual Ptr<Entity> zavChildNamed(Name const& /*name*/) const { return nullptr; }

  /// The entity's adapter for an output of the attribute log, made when there is none; an
  /// existing one takes the owner's bits of `flags`. Null without an output, or when peers cannot
  /// follow the entity. `out` is the output's own writer (`NboAttrLog::Demuxer::out()`).
  virtual Ptr<ZavNboAttrLogSa> zavNboAttrLogSaIs(Zav_BitSet flags, U32 number,
                                                 Ptr<NboAttrLog::Out> const& out);

  /// The entity's adapter on that output, or null.
  ZavNboAttrLogSa* zavNboAttrLogSa(NboAttrLog::Demuxer const* output) const;

  /// Whether peers can follow the entity through the attribute log.
  virtual bool zavHasAttrLogInterface() const { return false; }

  /// Holds the entity through an operation that notifies and then goes on, since a handler may
  /// drop the last reference to it. Null while nobody observes it, as in its constructor: then no
  /// handler runs, and the operation costs nothing more.
  Ptr<Entity const> heldWhileObserved() const { return notifiees_.empty() ? nullptr : this; }

  /// Calls `handler` with `keys` on every registered observer of the handler's level, after
  /// offering the attribute to observers that hear attributes by id; an observer whose
  /// notifications are off hears neither.
  template <typename Level, typename... Parameters, typename... Keys>
  void notifyObservers(AttributeId id, void (Level::*handler)(Parameters...), Keys const&... keys);

  static constexpr auto model();

 protected:
  explicit Entity(Name name) : name_(std::move(name)) {}
  ~Entity() override;

 private:
  Name name_;
  Entity* parent_ = nullptr;
  AttributeId parentAttrId_ = 0;
  bool releasingChildren_ = false;
  Ptr<Entity> parentEntity() const { return parent_; }

  mutable NotifieeList notifiees_;
};

class Entity::NotifieeConst : public NotifieeOf<Entity, PtrInterface::NotifieeConst> {
 protected:
  NotifieeConst() = default;
};

constexpr auto Entity::model() {
  using Self = Entity;
  auto const entityAttribute = [](AttributeId id, char const* name, AttrFlags flags, auto getter) {
    return functionAttribute<ItemKind::computed>({id, name, flags}, getter);
  };
  return attributes(entityAttribute(130, "name", AttrFlags::entityName, &Self::name),
                    entityAttribute(138, "parent", AttrFlags::entityParent, &Self::parentEntity),
                    entityAttribute(139, "parentAttrName", AttrFlags::hash, &Self::parentAttrName),
                    entityAttribute(141, "fullName", AttrFlags::hash, &Self::fullName),
                    ChildEntitiesAttribute{{143, "entity", AttrFlags::entityChildren}});
}

template <typename Level, typename... Parameters, typename... Keys>
void Entity::notifyObservers(AttributeId id, void (Level::*handler)(Parameters...),
                             Keys const&... keys) {
  if (notifiees_.empty()) return;
  Ptr<Entity const> const keep(this);  // a handler may drop the last reference
  void const* key = nullptr;
  ZavType const* keyType = nullptr;
  if constexpr (sizeof...(Keys) == 1) ((key = &keys, keyType = typeOf<Keys>), ...);
  notifiees_.doVisit([&](NotifieeList::Member& member) {
    if (!member.hasNotificationActive()) return;
    if (id != noAttribute && member.onAttribute(id, key, keyType)) return;
    if (auto* const observer = dynamic_cast<Level*>(&member)) (observer->*handler)(keys...);
  });
}

// ---- The operations of attributes, each written once
// ---------------------------------------------

/// Calls the handler of the attribute `name` of `Owner`'s model with `keys`.
template <Literal name, typename Owner, typename... Keys>
void notify(Owner& owner, Keys const&... keys) {
  constexpr auto const& attribute = attributeNamed<Owner, name>();
  owner.notifyObservers(attribute.id, attribute.handler, keys...);
}

// The attribute's own operations, for its entity's members and for reflection alike.

template <typename Owner, typename Attribute, typename Value>
void assignScalar(Owner& owner, Attribute const& attribute, Value const& value) {
  auto& stored = owner.*attribute.member;
  if (stored == value) return;
  stored = value;
  owner.notifyObservers(attribute.id, attribute.handler);
}

template <typename Owner, typename Attribute, typename Key, typename Member>
void assignMember(Owner& owner, Attribute const& attribute, Key const& key, Member const& member) {
  auto& map = owner.*attribute.member;
  if (map.isMemberOf(key) && map.get(key) == member) return;
  map.set(key, member);
  owner.notifyObservers(attribute.id, attribute.handler, key);
}

template <typename Owner, typename Attribute, typename Key>
auto removeMember(Owner& owner, Attribute const& attribute, Key const& key) {
  auto& map = owner.*attribute.member;
  bool const present = map.isMemberOf(key);
  auto removed = map.remove(key);
  if constexpr (OfKind<Attribute, ItemKind::children>) {
    // A child leaves its parent with the collection.
    if (removed) {
      removed->parentIs(nullptr);
      removed->parentAttrIdIs(0);
    }
  }
  if (present) owner.notifyObservers(attribute.id, attribute.handler, key);
  return removed;
}

/// The child of that name, made when there is none. A new child is reachable, and has its parent,
/// when the observers hear of it.
template <typename Owner, typename Child, typename Handler>
Ptr<Child> adoptMember(std::type_identity_t<Owner>& owner,
                       ChildrenAttribute<Owner, Child, Handler> const& attribute, Name const& key) {
  auto& map = owner.*attribute.member;
  if (Ptr<Child> existing = map.get(key)) return existing;
  auto child = allocate<Child>(key);
  child->parentAttrIdIs(attribute.id);
  map.set(key, child);
  child->parentIs(&owner);
  owner.notifyObservers(attribute.id, attribute.handler, key);
  return child;
}

/// Stores a reference under its entity's name, unless that very entity is stored there.
template <typename Owner, typename Target, typename Handler>
void assignReference(std::type_identity_t<Owner>& owner,
                     ReferencesAttribute<Owner, Target, Handler> const& attribute,
                     Ptr<Target const> const& target) {
  if (!target) {
    // The closing quote is part of the message that readers know.
    throwRangeException(format("null _%s parameter to mutator for %s::%s not allowed\"",
                               attribute.name,
                               owner.fwkType()->name,
                               attribute.name));
  }
  assignMember(owner, attribute, target->name(), target);
}

/// Stores the value of a scalar, and notifies only when it changed.
template <Literal name, typename Owner, typename Value>
void scalarIs(Owner& owner, Value const& value) {
  assignScalar(owner, attributeNamed<Owner, name>(), value);
}

/// Adds to a counter, wrapping around, and answers the new value.
template <Literal name, typename Owner, typename Value>
Value counterInc(Owner& owner, Value const& amount) {
  constexpr auto const& attribute = attributeNamed<Owner, name>();
  static_assert(attribute.isCounter);
  Value const& stored = owner.*attribute.member;
  Value sum;
  if constexpr (requires { stored.value(); }) {
    sum = Value(static_cast<typename Value::Rep>(stored.value() + amount.value()));
  } else {
    sum = static_cast<Value>(stored + amount);
  }
  assignScalar(owner, attribute, sum);
  return sum;
}

/// Inserts or replaces a member of an in-process collection, and notifies unless an equal member
/// was there.
template <Literal name, typename Owner, typename Key, typename Member>
void membersIs(Owner& owner, Key const& key, Member const& member) {
  assignMember(owner, attributeNamed<Owner, name>(), key, member);
}

/// Inserts or replaces a member that holds its own key.
template <Literal name, typename Owner, typename Member>
void membersIs(Owner& owner, Member const& member) {
  constexpr auto const& attribute = attributeNamed<Owner, name>();
  assignMember(owner, attribute, std::invoke(attribute.keyOf, member), member);
}

/// The member of a collection of children, made from its name when there is none.
template <Literal name, typename Owner>
auto childIs(Owner& owner, Name const& key) {
  return adoptMember(owner, attributeNamed<Owner, name>(), key);
}

/// Stores a counted reference under the entity's name; a null one is refused.
template <Literal name, typename Owner, typename Target>
void referenceIs(Owner& owner, Ptr<Target const> const& target) {
  assignReference(owner, attributeNamed<Owner, name>(), target);
}

/// Removes a member and answers it, or answers the default member and notifies nobody.
template <Literal name, typename Owner, typename Key>
auto membersDel(Owner& owner, Key const& key) {
  return removeMember(owner, attributeNamed<Owner, name>(), key);
}

/// Removes every member, one notification each, in the order of the walk. A member that an
/// observer adds behind the walk stays.
template <typename Owner, typename Attribute>
void removeAllMembers(Owner& owner, Attribute const& attribute) {
  Ptr<Entity const> const held = owner.heldWhileObserved();
  for (auto position = (owner.*attribute.member).iteratorConst(); position;) {
    auto const key = position.key();
    ++position;
    removeMember(owner, attribute, key);
  }
}

template <Literal name, typename Owner>
void membersDelAll(Owner& owner) {
  removeAllMembers(owner, attributeNamed<Owner, name>());
}

/// The child of that name in a collection of children that `Owner` or one of its bases lists.
template <typename Owner>
Ptr<Entity> childNamed(Owner const& owner, Name const& name) {
  Ptr<Entity> found;
  if constexpr (Extends<Owner>) found = childNamed<BaseOf<Owner>>(owner, name);
  forEachOwn<Owner, ItemKind::children>([&](auto const& attribute) {
    if (!found) found = (owner.*attribute.member).get(name);
  });
  return found;
}

/// Empties every collection of children that `Owner` and its bases list, so that the owner, whose
/// last reference has gone, can go; see `Entity::zavChildrenDelAll`. An observer that makes a
/// child again for each that it hears leave cannot keep the owner from going.
template <typename Owner>
void childrenDelAll(Owner& owner) {
  if constexpr (Extends<Owner>) childrenDelAll<BaseOf<Owner>>(owner);
  forEachOwn<Owner, ItemKind::children>([&](auto const& attribute) {
    removeAllMembers(owner, attribute);
    auto& map = owner.*attribute.member;
    while (owner.references() == 0 && map.count() != 0) {
      auto const child = map.remove(map.iteratorConst().key());
      child->parentIs(nullptr);
      child->parentAttrIdIs(0);
    }
  });
}

}  // namespace Zav
