#pragma once

// The words in which an entity states its attributes, in `static constexpr auto model()`, beside
// those of values (`Zav::function`, `Zav::constant`). An entity's operations find their attribute
// here by name, so that its id, its handler and its storage are written once.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <zav/core/HashMap.h>
#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/value/Model.h>
#include <zav/value/Visit.h>

namespace Zav {

/// Whether peers hear of an attribute through the attribute log.
enum class Streaming : bool { local, streamed };

/// A stored attribute of an entity, with the handler that its observers hear.
template <typename Owner, typename Member, typename Handler>
struct ScalarAttribute : Attribute {
  static constexpr ItemKind kind = ItemKind::scalar;
  using Type = Member;

  Member Owner::*member;
  Handler handler;
  bool isCounter;
};

/// `handler` is of the observer class that declares it, the level whose observers hear it.
template <typename Owner, typename Member, typename Observer>
constexpr auto scalar(AttributeId id, char const* name, Member Owner::*member,
                      void (Observer::*handler)(), Streaming streaming = Streaming::streamed) {
  AttrFlags const flags =
      streaming == Streaming::streamed ? AttrFlags::streamedScalar : AttrFlags::scalar;
  return ScalarAttribute<Owner, Member, decltype(handler)>{{id, name, flags},
                                                           member,
                                                           handler,
                                                           false};
}

/// A number with an increment, `xInc(amount)`.
template <typename Owner, typename Member, typename Observer>
constexpr auto counter(AttributeId id, char const* name, Member Owner::*member,
                       void (Observer::*handler)(), Streaming streaming = Streaming::streamed) {
  auto attribute = scalar(id, name, member, handler, streaming);
  if (streaming == Streaming::streamed) attribute.flags = AttrFlags::streamedCounter;
  attribute.isCounter = true;
  return attribute;
}

/// An in-process collection of values, which its observers hear of key by key. A collection whose
/// members hold their own key names it (`keyAttrName`) and how to read it (`keyOf`).
template <typename Owner, typename Map, typename Handler, typename KeyOf = std::nullptr_t>
struct MembersAttribute : Attribute {
  static constexpr ItemKind kind = ItemKind::members;
  using Type = Map;

  Map Owner::*member;
  Handler handler;
  KeyOf keyOf = nullptr;
  char const* keyAttrName = nullptr;
};

/// The handler of a collection's members, which takes the key as its observer class declares it:
/// by value or by constant reference. Of the class's handlers of that name it is the one that
/// takes a key, and the class that declares it is the level whose observers hear it.
template <typename Handed, typename Key>
concept KeyPassing = std::same_as<Handed, Key> || std::same_as<Handed, Key const&>;

template <typename Owner, typename Key, typename Member, typename Observer, typename Handed>
requires KeyPassing<Handed, Key>
constexpr auto members(AttributeId id, char const* name, HashMap2018<Key, Member> Owner::*member,
                       void (Observer::*handler)(Handed),
                       Streaming streaming = Streaming::streamed) {
  AttrFlags const flags =
      streaming == Streaming::streamed ? AttrFlags::streamedMembers : AttrFlags::members;
  return MembersAttribute<Owner, HashMap2018<Key, Member>, decltype(handler)>{{id, name, flags},
                                                                              member,
                                                                              handler};
}

/// The same for members that hold their own key, which `keyOf` reads, as `keyAttrName`.
template <typename Owner, typename Key, typename Member, typename Observer, typename Handed,
          typename KeyOf>
requires KeyPassing<Handed, Key>
constexpr auto keyedMembers(AttributeId id, char const* name, char const* keyAttrName,
                            HashMap2018<Key, Member> Owner::*member,
                            void (Observer::*handler)(Handed), KeyOf keyOf,
                            Streaming streaming = Streaming::streamed) {
  AttrFlags const flags =
      streaming == Streaming::streamed ? AttrFlags::streamedMembers : AttrFlags::members;
  return MembersAttribute<Owner, HashMap2018<Key, Member>, decltype(handler), KeyOf>{
      {id, name, flags},
      member,
      handler,
      keyOf,
      keyAttrName};
}

/// A collection of entities that the owner makes from their names and owns. A member has the owner
/// as its parent while it is in the collection, and loses it when it leaves; it leaves when the
/// owner goes, too, so that no member outlives its parent and still points at it.
template <typename Owner, typename Child, typename Handler>
struct ChildrenAttribute : Attribute {
  static constexpr ItemKind kind = ItemKind::children;
  using Type = HashMap2018<Name, Ptr<Child>>;

  Type Owner::*member;
  Handler handler;
};

class Entity;

/// Every child of an entity, whichever of its collections holds it, by name: the `entity`
/// attribute of every entity, which reflection gets.
struct ChildEntitiesAttribute : Attribute {
  static constexpr ItemKind kind = ItemKind::childEntities;
  using Type = HashMap2018<Name, Ptr<Entity>>;
};

template <typename Owner, typename Child, typename Observer, typename Handed>
requires KeyPassing<Handed, Name>
constexpr auto children(AttributeId id, char const* name,
                        HashMap2018<Name, Ptr<Child>> Owner::*member,
                        void (Observer::*handler)(Handed)) {
  return ChildrenAttribute<Owner, Child, decltype(handler)>{{id, name, AttrFlags::ownedEntities},
                                                            member,
                                                            handler};
}

/// Counted references to entities that others own, each under the name that its entity had when
/// it was stored. The entities know nothing of the collection.
template <typename Owner, typename Target, typename Handler>
struct ReferencesAttribute : Attribute {
  static constexpr ItemKind kind = ItemKind::references;
  using Type = HashMap2018<Name, Ptr<Target const>>;

  Type Owner::*member;
  Handler handler;
  char const* keyAttrName = "name";  // a reference is stored by its entity alone
};

template <typename Owner, typename Target, typename Observer, typename Handed>
requires KeyPassing<Handed, Name>
constexpr auto references(AttributeId id, char const* name,
                          HashMap2018<Name, Ptr<Target const>> Owner::*member,
                          void (Observer::*handler)(Handed)) {
  return ReferencesAttribute<Owner, Target, decltype(handler)>{
      {id, name, AttrFlags::entityReferences},
      member,
      handler};
}

/// An entity type that only a collection of children makes: it has no entry point that would make
/// one from a name alone, apart from a peer's announcement.
constexpr auto madeByOwner() { return Departure<ItemKind::madeByOwner>(); }

// ---- Finding an attribute by its name, at compile time
// -------------------------------------------

/// A name as a template argument.
template <std::size_t size>
struct Literal {
  // NOLINTNEXTLINE(google-explicit-constructor): written as a plain string literal
  constexpr Literal(char const (&text)[size]) { std::copy_n(text, size, characters); }
  constexpr std::string_view view() const { return {characters, size - 1}; }

  char characters[size]{};
};

namespace EntityImpl {

template <typename Item>
constexpr auto attributesIn(Item const& item) {
  if constexpr (OfKind<Item, ItemKind::group>) {
    return item.apply([](auto const&... inner) { return std::tuple_cat(attributesIn(inner)...); });
  } else if constexpr (std::derived_from<Item, Attribute>) {
    return std::tuple(item);
  } else {
    return std::tuple();
  }
}

template <typename T>
inline constexpr auto ownAttributes = attributesIn(modelOf<T>);

template <typename T, Literal name>
constexpr std::size_t indexOf() {
  constexpr auto const& all = ownAttributes<T>;
  return [&]<std::size_t... i>(std::index_sequence<i...>) {
    std::size_t found = sizeof...(i);
    ((found = found == sizeof...(i) && std::get<i>(all).name == name.view() ? i : found), ...);
    return found;
  }
  (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(all)>>>());
}

}  // namespace EntityImpl

/// The attribute of `T`'s own model that bears the name.
template <typename T, Literal name>
constexpr auto const& attributeNamed() {
  constexpr std::size_t index = EntityImpl::indexOf<T, name>();
  static_assert(
      index < std::tuple_size_v<std::remove_cvref_t<decltype(EntityImpl::ownAttributes<T>)>>,
      "the model lists no attribute of that name");
  return std::get<index>(EntityImpl::ownAttributes<T>);
}

}  // namespace Zav
