#pragma once

// The words in which a value type states its attributes, once, in `static constexpr auto model()`.
// Stored members must be listed in the order in which they are declared.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include <zav/core/Layout.h>
#include <zav/core/ZavType.h>
#include <zav/value/TypeOf.h>

namespace Zav {

enum class ItemKind {
  group,
  // Items that stand for a stored member.
  field,
  argument,
  settable,
  collection,
  // Attributes without storage.
  alias,
  computed,
  function,
  // Attributes of entities, which their items reach through the entity's own operations.
  scalar,
  members,
  shared,
  children,
  references,
  childEntities,
  // Departures from the pattern. A derived type does not inherit them.
  constructor,
  afterParsing,
  afterReading,
  textForm,
  unstreamed,
  typeFlags,
  streamAdapter,
  madeByOwner,
};

// ---- The table
// -----------------------------------------------------------------------------------

template <std::size_t, typename Item>
struct ModelSlot {
  Item item;
};

/// A tuple of items; `std::tuple` would double the time it takes to compile a model's header.
template <typename BaseType, typename Positions, typename... Items>
struct Model;

template <typename BaseType, std::size_t... positions, typename... Items>
struct Model<BaseType, std::index_sequence<positions...>, Items...>
    : ModelSlot<positions, Items>... {
  static constexpr ItemKind kind = ItemKind::group;
  using Base = BaseType;

  template <typename Visitor>
  constexpr auto apply(Visitor const& visitor) const {
    return visitor(static_cast<ModelSlot<positions, Items> const&>(*this).item...);
  }
};

/// The model of a type derived from the value type `Base`. An attribute that repeats one of the
/// base's ids takes its place, at the new position.
template <typename Base, typename... Items>
constexpr auto extending(Items... items) {
  return Model<Base, std::index_sequence_for<Items...>, Items...>{{items}...};
}

/// The model of a type without a base. It can also be an item of another model, which is how a
/// family of types shares attributes.
template <typename... Items>
constexpr auto attributes(Items... items) {
  return extending<void>(items...);
}

// ---- Stored members
// ------------------------------------------------------------------------------

/// What every item that reflection can see has.
struct Attribute {
  AttributeId id;
  char const* name;
  AttrFlags flags;
  /// Of an attribute that a derived type declares again: whether the descriptor lists it where
  /// the base's stood, instead of among the derived type's own.
  bool inBasesPlace = false;
};

/// Declares a base's attribute again in the base's place, as a derived record's own `hash`.
template <std::derived_from<Attribute> Item>
constexpr Item inBasesPlace(Item item) {
  item.inBasesPlace = true;
  return item;
}

template <typename Owner, typename Member>
struct Field {
  static constexpr ItemKind kind = ItemKind::field;
  using Type = typename HeldBy<Member>::Type;
  using Read = std::conditional_t<std::is_same_v<Type, Member>, Type const&, Type>;

  constexpr Read get(Owner const& owner) const { return owner.*member; }
  constexpr void set(Owner& owner, Type const& value) const { owner.*member = value; }

  Member Owner::*member;
};

template <ItemKind itemKind, typename Owner, typename Member>
struct MemberAttribute : Attribute, Field<Owner, Member> {
  static constexpr ItemKind kind = itemKind;
};

/// A `HashMap2018` or a fixed-capacity array.
template <typename T>
concept Collection = requires {
  typename T::Key;
  typename T::Member;
};

template <typename T>
concept Array = Collection<T> && requires {
  T::capacity;
};

/// A member that is compared and sent, but is no attribute: the insides of a type with a text form.
template <typename Owner, typename Member>
constexpr auto field(Member Owner::*member) {
  return Field<Owner, Member>{member};
}

/// A stored attribute that the constructor fixes.
template <typename Owner, typename Member>
constexpr auto argument(AttributeId id, char const* name, Member Owner::*member) {
  return MemberAttribute<ItemKind::argument, Owner, Member>{{id, name, AttrFlags::argument},
                                                            {member}};
}

/// A stored attribute with a setter, which is a plain store.
template <typename Owner, typename Member>
constexpr auto settable(AttributeId id, char const* name, Member Owner::*member) {
  return MemberAttribute<ItemKind::settable, Owner, Member>{{id, name, AttrFlags::settable},
                                                            {member}};
}

template <typename Owner, Collection Member>
constexpr auto collection(AttributeId id, char const* name, Member Owner::*member) {
  constexpr auto flags = Array<Member> ? AttrFlags::array : AttrFlags::valueSet;
  return MemberAttribute<ItemKind::collection, Owner, Member>{{id, name, flags}, {member}};
}

/// A second name for a settable attribute.
template <typename Owner, typename Member>
constexpr auto alias(AttributeId id, char const* name, Member Owner::*member) {
  return MemberAttribute<ItemKind::alias, Owner, Member>{{id, name, AttrFlags::alias}, {member}};
}

// ---- Functions, and attributes that are read through one
// -----------------------------------------

template <typename... Types>
struct Parameters {
  template <typename... Names>
  constexpr explicit Parameters(Names... names) : list{{{names, typeNameOf<Types>}..., {}}} {}

  std::array<Parameter, sizeof...(Types) + 1> list;
};

template <typename Pointer>
struct Signature;

template <typename R, typename... Arguments>
struct Signature<R (*)(Arguments...)> {
  using Result = std::remove_cvref_t<R>;
  using Takes = Parameters<std::remove_cvref_t<Arguments>...>;
};

template <typename R, typename Owner, typename... Arguments>
struct Signature<R (Owner::*)(Arguments...)> : Signature<R (*)(Arguments...)> {};

template <typename R, typename Owner, typename... Arguments>
struct Signature<R (Owner::*)(Arguments...) const> : Signature<R (*)(Arguments...)> {};

template <ItemKind itemKind, typename Pointer>
struct FunctionAttribute : Attribute {
  static constexpr ItemKind kind = itemKind;
  using Type = typename Signature<Pointer>::Result;

  template <typename Owner, typename... Arguments>
  Type call(Owner& owner, Arguments const&... arguments) const {
    if constexpr (std::is_member_pointer_v<Pointer>) {
      return (owner.*pointer)(arguments...);
    } else {
      return pointer(arguments...);
    }
  }

  Pointer pointer;
  typename Signature<Pointer>::Takes parameters;
};

template <ItemKind kind, typename Pointer, typename... Names>
constexpr auto functionAttribute(Attribute attribute, Pointer pointer, Names... names) {
  if (std::string_view(attribute.name) == "hash") attribute.flags = AttrFlags::hash;
  return FunctionAttribute<kind, Pointer>{attribute,
                                          pointer,
                                          typename Signature<Pointer>::Takes(names...)};
}

/// A member function or a static one, with the names of its parameters.
template <typename Pointer, typename... Names>
constexpr auto function(AttributeId id, char const* name, Pointer pointer, Names... names) {
  constexpr auto flags =
      std::is_member_pointer_v<Pointer> ? AttrFlags::function : AttrFlags::staticFunction;
  return functionAttribute<ItemKind::function>({id, name, flags}, pointer, names...);
}

/// A constant that reflection gets.
template <typename Result>
constexpr auto constant(AttributeId id, char const* name, Result (*getter)()) {
  return functionAttribute<ItemKind::computed>({id, name, AttrFlags::constant}, getter);
}

/// A constant that reflection calls.
template <typename Result>
constexpr auto constantFunction(AttributeId id, char const* name, Result (*getter)()) {
  return functionAttribute<ItemKind::function>({id, name, AttrFlags::constantFunction}, getter);
}

/// A read-only attribute that is worked out from others.
template <typename Getter>
constexpr auto computed(AttributeId id, char const* name, Getter getter) {
  return functionAttribute<ItemKind::computed>({id, name, AttrFlags::computed}, getter);
}

/// An `argument` of the base, declared again. That takes it out of the string form.
template <typename Getter>
constexpr auto redeclared(AttributeId id, char const* name, Getter getter) {
  return functionAttribute<ItemKind::computed>({id, name, AttrFlags::argument}, getter);
}

// ---- Departures from the pattern
// -----------------------------------------------------------------

template <ItemKind itemKind, typename Detail = bool>
struct Departure {
  static constexpr ItemKind kind = itemKind;
  Detail detail{};
};

/// The constructor that reflection calls, where it does not take exactly the `argument`s.
template <typename... Types, typename... Names>
constexpr auto constructor(Names... names) {
  return Departure<ItemKind::constructor, Parameters<Types...>>{Parameters<Types...>(names...)};
}

/// A member function that checks or completes a value which the parser has filled.
template <typename Pointer>
constexpr auto afterParsing(Pointer step) {
  return Departure<ItemKind::afterParsing, Pointer>{step};
}

/// The same for the attribute-log reader.
template <typename Pointer>
constexpr auto afterReading(Pointer step) {
  return Departure<ItemKind::afterReading, Pointer>{step};
}

/// The string form is `stringValue()`, and is parsed by the constructor from a text. That text
/// must hold none of the characters that end a field: a comma or a closing bracket of any kind.
constexpr auto textForm() { return Departure<ItemKind::textForm>(); }

/// The type has no attribute-log form.
constexpr auto unstreamed() { return Departure<ItemKind::unstreamed>(); }

/// An entity type whose peers follow it through the attribute log. Its derived types stream
/// through its adapter unless they have one of their own.
constexpr auto streamAdapter() { return Departure<ItemKind::streamAdapter>(); }

/// The descriptor's flags, where they do not follow from the rest.
constexpr auto typeFlags(TypeFlags flags) {
  return Departure<ItemKind::typeFlags, TypeFlags>{flags};
}

}  // namespace Zav
