/*
 * Each `describe` overload is chosen by a concept and starts from `describeAnyType`, which gives
 * name, size and alignment. It then adds pointers to constant attribute records and to entry
 * points instantiated for the type. The model decides through `if constexpr` which entry points
 * are filled in; `GenericIf` and `ZavType` test for null ones and skip them or throw. Records and
 * descriptor refer to each other by address only, so both can be constants.
 */
#pragma once

// Turns a type's model into its descriptor, at compile time. For `ZAV_DEFINE` in source files.

#include <array>
#include <concepts>
#include <cstddef>
#include <type_traits>

#include <zav/core/ZavType.h>
#include <zav/entity/Entity.h>
#include <zav/log/AdapterOf.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/ValueHandle.h>
#include <zav/reflection/ValueOperations.h>
#include <zav/value/Value.h>

namespace Zav {
namespace GenericIfImpl {

template <typename Item>
constexpr ZavAttr recordOf(Item const& attribute, ZavType const* owner) {
  ZavAttr record{.name = attribute.name,
                 .owner = owner,
                 .id = attribute.id,
                 .flags = attribute.flags};
  // For a collection the record describes one member and its key, not the container. The other
  // kinds get no `keyType`, and `GenericIf::iterator` takes a null one to mean that the attribute
  // is not a collection.
  if constexpr (OfKind<Item,
                       ItemKind::collection,
                       ItemKind::members,
                       ItemKind::shared,
                       ItemKind::children,
                       ItemKind::references,
                       ItemKind::childEntities>) {
    record.type = typeOf<typename Item::Type::Member>;
    record.keyType = typeOf<typename Item::Type::Key>;
  } else {
    record.type = typeOf<typename Item::Type>;
  }
  if constexpr (OfKind<Item, ItemKind::function>)
    record.arguments = attribute.parameters.list.data();
  // Marks a collection whose members hold their own key, which lets `GenericIf::set` be called on
  // it without a key.
  if constexpr (requires { attribute.keyAttrName; }) record.keyAttrName = attribute.keyAttrName;
  return record;
}

// The array below needs its size as a constant before it is filled. Both walk the model with
// `forEachAttribute`, so the count matches the number of records written.
template <typename T>
constexpr std::size_t attributeCount() {
  std::size_t count = 0;
  forEachAttribute<T>([&](auto const&) { ++count; });
  return count;
}

template <typename T>
inline constexpr auto attributeRecords = [] {
  std::array<ZavAttr, attributeCount<T>()> records;
  std::size_t next = 0;
  // Only the address of the owner's descriptor is taken, since that descriptor is itself built
  // from these records.
  forEachAttribute<T>([&](auto const& item) { records[next++] = recordOf(item, &T::_zavType); });
  return records;
}();

// Each enumerator becomes a record whose owner and type are both the enumeration, and whose id is
// its numeric value: an enumerator equal to 3 gets id 3. Enumerators with equal values get equal
// ids, which `describe` accepts for an enumeration.
template <typename E>
inline constexpr auto enumeratorRecords = [] {
  constexpr auto model = zavModel(E());
  std::array<ZavAttr, model.enumerators.size()> records;
  std::size_t next = 0;
  for (Enumerator const& enumerator : model.enumerators) {
    records[next++] = {.name = enumerator.name,
                       .owner = model.type.descriptor,
                       .type = model.type.descriptor,
                       .id = static_cast<AttributeId>(enumerator.value),
                       .flags = AttrFlags::enumerator};
  }
  return records;
}();

// Compares each pair once: for ids 1, 2, 1 the mismatch shows at i = 2, j = 0. Arrays of zero or
// one record pass. Operations find their attribute by id and take the first match, so a second
// attribute with the same id could not be reached.
template <std::size_t count>
constexpr bool idsAreDistinct(std::array<ZavAttr, count> const& records) {
  for (std::size_t i = 0; i != count; ++i) {
    for (std::size_t j = 0; j != i; ++j) {
      if (records[i].id == records[j].id) return false;
    }
  }
  return true;
}

template <typename T>
constexpr TypeFlags flagsOfValue() {
  // A value with arrays goes through shared memory, even though it has an attribute-log form.
  constexpr bool streams = StreamedValue<T> && !holdsArray<T>();
  // A single number that streams and holds no array becomes `streamedNumber`; give it an array and
  // it becomes `number`. Other values choose between `streamedValue` and `value` in the same way.
  TypeFlags flags = SingleNumber<T> ? (streams ? TypeFlags::streamedNumber : TypeFlags::number)
                                    : (streams ? TypeFlags::streamedValue : TypeFlags::value);
  // Flags stated by the type itself replace the computed ones entirely, they are not combined. If
  // there are several, the last one counts.
  forEachOwn<T, ItemKind::typeFlags>([&](auto const& given) { flags = given.detail; });
  return flags;
}

// An empty parameter list: just the blank entry that also closes `nameParameter`.
inline constexpr Parameter noParameters;

template <typename T>
constexpr ZavType describeAnyType() {
  // Always true of the small types that the model holds, which is the point.
  static_assert(alignof(T) < 16 &&
                sizeof(T) < 1U << ZavType::alignmentShift);  // NOLINT(misc-redundant-expression)
  // Alignment sits above the shift and size below it, so a type of size 24 and alignment 8 gives
  // `8 << alignmentShift | 24`. The assertion keeps the size from spilling into the alignment
  // bits.
  return {.name = typeNameOf<T>,
          .constructorArguments = &noParameters,
          .sizeWord = alignof(T) << ZavType::alignmentShift | sizeof(T)};
}

template <typename T>
constexpr ZavType describeCopyable() {
  ZavType type = describeAnyType<T>();
  type.FromVoidPointer = &GenericIf_<T>::FromVoidPointer;
  // No text becomes an address.
  if constexpr (!std::is_pointer_v<T>) type.FromStrRep = &GenericIf_<T>::FromStrRep;
  return type;
}

}  // namespace GenericIfImpl

template <Value T>
constexpr ZavType describe() {
  using namespace GenericIfImpl;
  // A repeated id stops the compilation here.
  static_assert(idsAreDistinct(attributeRecords<T>));
  ZavType type = describeCopyable<T>();
  // `GenericIf::operate` and `GenericIf::iterator` follow this link to reach attributes that a
  // base declares.
  if constexpr (Extends<T>) type.base = &BaseOf<T>::_zavType;
  type.attrs = attributeRecords<T>.data();
  type.attrCount = attributeRecords<T>.size();
  type.constructorArguments = constructorParameters<T>.list.data();
  type.genericIfFromCtorArgs = &GenericIf_<T>::genericIfFromCtorArgs;
  type.genericIfAttributeOp = &attributeOp<T>;
  // Set both or neither: `GenericIf::iterator` tests only `genericIfIteratorKey` before it calls
  // either of the two.
  if constexpr (holdsCollection<T>()) {
    type.genericIfIterator = &iterator<T>;
    type.genericIfIteratorKey = &iteratorAt<T>;
  }
  type.flags = flagsOfValue<T>();
  return type;
}

template <Enumeration E>
constexpr ZavType describe() {
  using namespace GenericIfImpl;
  // The base must be stated as `U32`; an `enum class` without one has `int` underneath and fails
  // here.
  static_assert(std::same_as<std::underlying_type_t<E>, U32>);
  ZavType type = describeCopyable<E>();
  type.attrs = enumeratorRecords<E>.data();
  type.attrCount = enumeratorRecords<E>.size();
  type.flags = TypeFlags::enumeration;
  return type;
}

/// A type derived from `Entity` that states its attributes.
template <typename T>
concept EntityType = std::derived_from<T, Entity> && requires {
  T::model();
};

namespace GenericIfImpl {

// The blank second entry ends the list.
inline constexpr Parameter nameParameter[] = {{"name", "Zav::Name"}, {}};

template <typename T>
Ptr<Entity> newEntityForDir(Name const& name, Dir*) {
  return allocate<T>(name);
}

/// A peer's announcement names the entity; nothing else of the record is read here.
template <typename T>
Ptr<Entity> newEntityForAttrLog(Ptr<NboAttrLog::In> const& in, Zav_BitSet, U32) {
  return allocate<T>(Name(in->nextString()));
}

template <typename T>
Ptr<GenericIf> namelessEntityFromCtorArgs(ZavType const*, GenericIf::Arguments const& arguments,
                                          bool isConst) {
  checkArgumentCount(arguments, 0);
  return allocate<GenericIfPtrInterface>(allocate<T>(), isConst);
}

template <typename T>
Ptr<GenericIf> entityFromCtorArgs(ZavType const*, GenericIf::Arguments const& arguments,
                                  bool isConst) {
  auto const [name] = unwrapConstructorArgs(Parameters<Name>("name"), arguments);
  return allocate<GenericIfPtrInterface>(allocate<T>(name), isConst);
}

}  // namespace GenericIfImpl

/// An entity type. One that can be built from its name alone has the entry points that create it.
template <EntityType T>
constexpr ZavType describe() {
  using namespace GenericIfImpl;
  static_assert(idsAreDistinct(attributeRecords<T>));
  // Not `describeCopyable`: an entity is handled through its pointer, so the entry points below
  // come from `GenericIfPtrInterface`, not from `GenericIf_<T>`.
  ZavType type = describeAnyType<T>();
  if constexpr (Extends<T>) type.base = &BaseOf<T>::_zavType;
  type.attrs = attributeRecords<T>.data();
  type.attrCount = attributeRecords<T>.size();
  type.FromVoidPointer = &GenericIfPtrInterface::FromVoidPointer;
  type.FromStrRep = &GenericIfPtrInterface::FromStrRep;
  type.genericIfAttributeOp = &entityAttributeOp<T>;
  type.genericIfNotifiee = &GenericIfNotifiee_<T>::make;
  if constexpr (holdsIterable<T>()) {
    type.genericIfIterator = &entityIterator<T>;
    type.genericIfIteratorKey = &entityIteratorAt<T>;
  }
  // This has to come before the branches below, because a nameless entity overwrites it with an
  // empty list.
  if constexpr (!std::same_as<T, Entity>) type.constructorArguments = nameParameter;
  // The order of the branches matters. `madeByOwner` rules out both ways of creation, and a type
  // that can be built from a name as well as from nothing counts as named. A type that fits no
  // branch gets no `genericIfFromCtorArgs`.
  if constexpr (lists<T, ItemKind::madeByOwner>()) {
    // Only its owner's collection makes one.
  } else if constexpr (!std::is_abstract_v<T> && std::constructible_from<T, Name const&>) {
    type.newEntityForDir = &GenericIfImpl::newEntityForDir<T>;
    type.genericIfFromCtorArgs = &entityFromCtorArgs<T>;
  } else if constexpr (!std::is_abstract_v<T> && std::default_initializable<T>) {
    type.constructorArguments = &noParameters;  // a nameless entity
    type.genericIfFromCtorArgs = &namelessEntityFromCtorArgs<T>;
  }
  type.flags = TypeFlags::entity;
  // A type with an adapter level has its flags replaced, not extended. The entry point for
  // children is set only inside this branch, so an entity that is not streamed goes without it
  // even if it holds children.
  if constexpr (!std::is_void_v<StreamImpl::AdapterLevel<T>>) {
    type.flags = TypeFlags::streamedEntity;
    if constexpr (holdsChildren<T>()) type.childAttrLogIs = &childAttrLogIs;
  }
  if constexpr (lists<T, ItemKind::streamAdapter>()) {
    // Taking the address instantiates the function, so a type that lists `streamAdapter` must be
    // constructible from a `Name` or it does not compile.
    type.newEntityForAttrLog = &GenericIfImpl::newEntityForAttrLog<T>;
  }
  return type;
}

/// An object that reflection can only pass along, as the argument of a function.
template <std::derived_from<PtrInterface> T>
requires(!EntityType<T>) constexpr ZavType describe() {
  // Neither parsing nor construction is filled in, only the wrapping of an existing object.
  ZavType type = GenericIfImpl::describeAnyType<T>();
  type.FromVoidPointer = &GenericIfImpl::GenericIfPtrInterface::FromVoidPointer;
  return type;
}

}  // namespace Zav
