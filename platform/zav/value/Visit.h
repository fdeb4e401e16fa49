#pragma once

// The ways to go through a type's model. Everything that the pattern derives is written on these.

#include <concepts>
#include <type_traits>

#include <zav/value/Model.h>

namespace Zav {

template <typename T>
inline constexpr auto modelOf = T::model();

/// The value type that `T` extends, or `void`.
template <typename T>
using BaseOf = typename decltype(T::model())::Base;

template <typename T>
concept Extends = !std::is_void_v<BaseOf<T>>;

template <typename Item, ItemKind... kinds>
concept OfKind = ((Item::kind == kinds) || ...);

template <typename Item>
concept StoredItem =
    OfKind<Item, ItemKind::field, ItemKind::argument, ItemKind::settable, ItemKind::collection>;

template <typename Item>
using TypeOfItem = typename std::remove_cvref_t<Item>::Type;

template <typename Item, typename Visitor>
constexpr void forEachIn(Item const& item, Visitor const& visit) {
  if constexpr (OfKind<Item, ItemKind::group>) {
    item.apply([&](auto const&... inner) { (forEachIn(inner, visit), ...); });
  } else {
    visit(item);
  }
}

/// The items of one kind that `T` itself lists.
template <typename T, ItemKind kind, typename Visitor>
constexpr void forEachOwn(Visitor const& visit) {
  forEachIn(modelOf<T>, [&]<typename Item>(Item const& item) {
    if constexpr (OfKind<Item, kind>) visit(item);
  });
}

template <typename T, ItemKind kind>
constexpr bool lists() {
  bool found = false;
  forEachOwn<T, kind>([&](auto const&) { found = true; });
  return found;
}

/// Runs the steps that `T` gave to `afterParsing` or `afterReading`.
template <ItemKind kind, typename T>
void runSteps(T& value) {
  forEachOwn<T, kind>([&](auto const& step) { (value.*step.detail)(); });
}

/// Every stored member, in the order of memory.
template <typename T, typename Visitor>
constexpr void forEachField(Visitor const& visit) {
  if constexpr (Extends<T>) forEachField<BaseOf<T>>(visit);
  forEachIn(modelOf<T>, [&]<typename Item>(Item const& item) {
    if constexpr (StoredItem<Item>) visit(item);
  });
}

template <typename T, typename Visitor>
constexpr void forEachOwnAttribute(Visitor const& visit) {
  forEachIn(modelOf<T>, [&]<typename Item>(Item const& item) {
    if constexpr (std::derived_from<Item, Attribute>) visit(item);
  });
}

template <typename T>
constexpr bool declares(AttributeId id) {
  bool found = false;
  forEachOwnAttribute<T>([&](Attribute const& attribute) { found = found || attribute.id == id; });
  return found;
}

template <typename T>
constexpr bool inherits(AttributeId id);

/// Whether `T` declares an attribute of that id again in its base's place.
template <typename T>
constexpr bool replacesInPlace(AttributeId id) {
  bool found = false;
  forEachOwnAttribute<T>([&](Attribute const& attribute) {
    found = found || (attribute.inBasesPlace && attribute.id == id);
  });
  return found;
}

/// Every attribute, in the order of the descriptor: the base's first, then `T`'s own. An attribute
/// that `T` declares again takes `T`'s place among them, unless it is declared in the base's place.
template <typename T, typename Visitor>
constexpr void forEachAttribute(Visitor const& visit) {
  if constexpr (Extends<T>) {
    forEachAttribute<BaseOf<T>>([&](auto const& inherited) {
      if (!declares<T>(inherited.id)) {
        visit(inherited);
      } else if (replacesInPlace<T>(inherited.id)) {
        forEachOwnAttribute<T>([&](auto const& own) {
          if (own.id == inherited.id) visit(own);
        });
      }
    });
    forEachOwnAttribute<T>([&](auto const& own) {
      if (!(own.inBasesPlace && inherits<T>(own.id))) visit(own);
    });
  } else {
    forEachOwnAttribute<T>(visit);
  }
}

/// Whether a base of `T` has an attribute of that id.
template <typename T>
constexpr bool inherits(AttributeId id) {
  bool found = false;
  if constexpr (Extends<T>) {
    forEachAttribute<BaseOf<T>>(
        [&](auto const& attribute) { found = found || attribute.id == id; });
  }
  return found;
}

template <typename T>
constexpr bool holdsCollection() {
  bool found = false;
  forEachField<T>(
      [&](auto const& item) { found = found || Collection<TypeOfItem<decltype(item)>>; });
  return found;
}

template <typename T>
constexpr bool holdsArray() {
  bool found = false;
  forEachField<T>([&](auto const& item) { found = found || Array<TypeOfItem<decltype(item)>>; });
  return found;
}

}  // namespace Zav
