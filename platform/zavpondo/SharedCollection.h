#pragma once

// A shared-memory collection as an attribute of its entity's model, and its reflection.

#include <zav/entity/Model.h>
#include <zav/reflection/EntityOperations.h>
#include <zavpondo/Binding.h>

namespace ZavPondo {

template <typename Owner, typename Map, typename Handler, typename Is, typename Del>
struct SharedAttribute : Zav::Attribute {
  static constexpr Zav::ItemKind kind = Zav::ItemKind::shared;
  using Type = Map;

  Map Owner::*member;
  Handler handler;
  void (Owner::NotifieeConst::*immediateHandler)();
  Is is;    ///< the entity's insert-or-replace, which counts and notifies
  Del del;  ///< the entity's removal
  char const* keyAttrName;
};

/// The collection `member`, whose entries hold their key as `keyAttrName`.
template <typename Owner, typename Map, typename Is, typename Del>
constexpr auto sharedMembers(Zav::AttributeId id, char const* name, char const* keyAttrName,
                             Map Owner::*member,
                             void (Owner::NotifieeConst::*handler)(typename Map::Key const&),
                             void (Owner::NotifieeConst::*immediateHandler)(), Is is, Del del) {
  return SharedAttribute<Owner, Map, decltype(handler), Is, Del>{
      {id, name, Zav::AttrFlags::sharedMembers},
      member,
      handler,
      immediateHandler,
      is,
      del,
      keyAttrName};
}

/// The same, for a collection whose handler takes its key by value. The handler's type is spelt
/// out in both, so that it picks the keyed one of the observer's overloaded handlers.
template <typename Owner, typename Map, typename Is, typename Del>
constexpr auto sharedMembers(Zav::AttributeId id, char const* name, char const* keyAttrName,
                             Map Owner::*member,
                             void (Owner::NotifieeConst::*handler)(typename Map::Key),
                             void (Owner::NotifieeConst::*immediateHandler)(), Is is, Del del) {
  return SharedAttribute<Owner, Map, decltype(handler), Is, Del>{
      {id, name, Zav::AttrFlags::sharedMembers},
      member,
      handler,
      immediateHandler,
      is,
      del,
      keyAttrName};
}

// ---- The operations of every shared-memory collection, written once. Each counts, changes the
// table, and then tells the observers of the collection's level.

/// Counts also when nobody listens.
template <Zav::Literal name, typename Owner, typename Key>
void sharedNotify(Owner& owner, Key const& key) {
  constexpr auto const& attribute = Zav::attributeNamed<Owner, name>();
  Sirrel::increment((owner.*attribute.member).notifyCounter());
  owner.notifyObservers(attribute.id, attribute.handler, key);
}

/// The whole collection changed; observers by id do not hear of it.
template <Zav::Literal name, typename Owner>
void sharedNotifyCollection(Owner& owner) {
  owner.notifyObservers(Zav::noAttribute, Zav::attributeNamed<Owner, name>().immediateHandler);
}

/// Writes the entry under its key, also when an equal one is stored.
template <Zav::Literal name, typename Owner, typename Entry>
void sharedIs(Owner& owner, Entry const& entry) {
  auto& map = owner.*Zav::attributeNamed<Owner, name>().member;
  Sirrel::increment(map.isCounter());
  auto const key = map.keyOf(entry);
  map.safeWrite(entry);
  sharedNotify<name>(owner, key);
}

/// Writes the entry without counting or notifying.
template <Zav::Literal name, typename Owner, typename Entry>
void sharedNew(Owner& owner, Entry const& entry) {
  (owner.*Zav::attributeNamed<Owner, name>().member).safeWrite(entry);
}

/// Publishes the entry that `directEntry` handed out, which `entry` points at. The observers hear
/// the key of the entry published, whatever `entry` is; without a direct write there is nothing to
/// publish, and `Pondo::RoleException` says so.
template <Zav::Literal name, typename Owner, typename Entry>
void sharedCommit(Owner& owner, Entry const* /*entry*/) {
  auto& map = owner.*Zav::attributeNamed<Owner, name>().member;
  Sirrel::increment(map.isCounter());
  sharedNotify<name>(owner, map.directCommit());
}

/// The removed entry, or the one that the null key builds, unheard of.
template <Zav::Literal name, typename Owner, typename Key>
auto sharedDel(Owner& owner, Key const& key) {
  auto& map = owner.*Zav::attributeNamed<Owner, name>().member;
  using Entry = typename std::remove_cvref_t<decltype(map)>::Member;
  Sirrel::increment(map.delCounter());
  Entry removed;
  if (!map.safeRemove(key, removed)) return map.emptyFor({});
  sharedNotify<name>(owner, key);
  return removed;
}

/// One removal for each entry that the walk finds. The walk goes on after the key just removed,
/// not from an entry read before it, which the observers of that removal may have removed too.
template <Zav::Literal name, typename Owner>
void sharedDelAll(Owner& owner) {
  Zav::Ptr<Zav::Entity const> const held = owner.heldWhileObserved();
  auto& map = owner.*Zav::attributeNamed<Owner, name>().member;
  for (auto position = map.iteratorConst(); position; ++position) {
    auto const key = position.key();
    sharedDel<name>(owner, key);
  }
}

template <typename Owner, typename Map, typename Handler, typename Is, typename Del>
Zav::Ptr<Zav::GenericIf> operateOn(SharedAttribute<Owner, Map, Handler, Is, Del> const& attribute,
                                   std::type_identity_t<Owner>& owner,
                                   Zav::GenericIfImpl::Request const& request) {
  using namespace Zav::GenericIfImpl;
  using Key = typename Map::Key;
  Map const& map = owner.*attribute.member;
  switch (request.op.code) {
    case Zav::AttributeOp::get: {
      bool found = false;
      return wrapAttrValue(map.safeLookup(request.keyAs<Key>(), found));
    }
    case Zav::AttributeOp::set:
      (owner.*attribute.is)(request.valueAs<typename Map::Member>());
      return nullptr;
    case Zav::AttributeOp::remove:
      return wrapAttrValue((owner.*attribute.del)(request.keyAs<Key>()));
    case Zav::AttributeOp::count:
      return Zav::wrap(map.count());
    case Zav::AttributeOp::buckets:
      return Zav::wrap(U32{0});
    case Zav::AttributeOp::contains:
      return Zav::wrap(map.isMemberOf(request.keyAs<Key>()));
    default:
      throwOpNotSupportedException(request.op);
  }
}

template <typename Owner, typename Map, typename Handler, typename Is, typename Del>
void* iteratorOn(SharedAttribute<Owner, Map, Handler, Is, Del> const& attribute,
                 std::type_identity_t<Owner>& owner, void const* key,
                 Zav::IteratorVTable const** functions) {
  using Iterator = typename Map::IteratorConst;
  Map const& map = owner.*attribute.member;
  *functions = &Zav::GenericIfImpl::iteratorFunctions<Iterator>;
  return new Iterator(key ? map.iteratorConst(*static_cast<typename Map::Key const*>(key))
                          : map.iteratorConst());
}

}  // namespace ZavPondo
