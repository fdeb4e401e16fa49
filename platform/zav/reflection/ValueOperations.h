#pragma once

// Reflected operations on a value: its descriptor's attribute and iterator entry points.

#include <concepts>
#include <tuple>
#include <type_traits>

#include <zav/reflection/Wrap.h>
#include <zav/value/Number.h>
#include <zav/value/Visit.h>

namespace Zav::GenericIfImpl {

/// An operation with its untyped operands.
struct Request {
  template <typename T>
  T const& keyAs() const {
    return operand<T>(key);
  }

  template <typename T>
  T const& valueAs() const {
    return operand<T>(value);
  }

  template <typename T>
  static T const& operand(void const* pointer) {
    if (pointer == nullptr) throwTypeException(nullptr, typeOf<T>);
    return *static_cast<T const*>(pointer);
  }

  AttributeOp const& op;
  void const* key;
  void const* value;
};

template <Collection T>
Ptr<GenericIf> operateOnCollection(T& collection, Request const& request) {
  using Key = typename T::Key;
  switch (request.op.code) {
    case AttributeOp::get:
      return wrapAttrValue(collection.get(request.keyAs<Key>()));
    case AttributeOp::set:
      collection.set(request.keyAs<Key>(), request.valueAs<typename T::Member>());
      return nullptr;
    case AttributeOp::remove:
      return wrapAttrValue(collection.remove(request.keyAs<Key>()));
    case AttributeOp::count:
      return wrap(collection.count());
    case AttributeOp::buckets:
      if constexpr (Array<T>) {
        return wrap(U32{0});
      } else {
        return wrap(collection.bucketCount());
      }
    case AttributeOp::contains:
      return wrap(collection.isMemberOf(request.keyAs<Key>()));
    default:
      throwOpNotSupportedException(request.op);
  }
}

template <ItemKind kind, typename Owner, typename Member>
Ptr<GenericIf> operateOn(MemberAttribute<kind, Owner, Member> const& attribute,
                         std::type_identity_t<Owner>& owner, Request const& request) {
  if constexpr (kind == ItemKind::collection) {
    return operateOnCollection(owner.*attribute.member, request);
  } else {
    if (request.op.code == AttributeOp::get) return wrapAttrValue(attribute.get(owner));
    if (request.op.code != AttributeOp::set || kind == ItemKind::argument) {
      throwOpNotSupportedException(request.op);
    }
    attribute.set(owner, request.valueAs<TypeOfItem<decltype(attribute)>>());
    return nullptr;
  }
}

template <ItemKind kind, typename Pointer, typename Owner>
Ptr<GenericIf> operateOn(FunctionAttribute<kind, Pointer> const& attribute, Owner& owner,
                         Request const& request) {
  constexpr auto served = kind == ItemKind::function ? AttributeOp::call : AttributeOp::get;
  if (request.op.code != served) throwOpNotSupportedException(request.op);

  auto const arguments = unwrapFunctionArgs(attribute.parameters,
                                            served == AttributeOp::call ? request.value : nullptr);
  auto const call = [&](auto const&... each) { return attribute.call(owner, each...); };
  if constexpr (std::is_void_v<TypeOfItem<decltype(attribute)>>) {
    std::apply(call, arguments);
    return nullptr;
  } else {
    return wrapAttrValue(std::apply(call, arguments));
  }
}

template <typename T>
concept DeclaresOrder = std::same_as<decltype(&T::operator<), bool (T::*)(T const&) const>;

template <typename T>
constexpr auto const& rootOf(T const& value) {
  if constexpr (Extends<T>) {
    return rootOf<BaseOf<T>>(value);
  } else {
    return value;
  }
}

/// Reflection orders a type by its own `<`. Without one it goes by the root of the type's family,
/// where C++ would take the nearest base.
template <typename T>
constexpr auto const& orderedPart(T const& value) {
  if constexpr (DeclaresOrder<T>) {
    return value;
  } else {
    return rootOf(value);
  }
}

template <typename T>
Ptr<GenericIf> operateOnWhole(T const& value, Request const& request) {
  AttributeOp::Code const code = request.op.code;
  if (code == AttributeOp::isDefault) return wrap(!value);

  // A single number can be added, if at all, but not compared.
  if constexpr (SingleNumber<T>) {
    if constexpr (requires { value + value; }) {
      if (code == AttributeOp::plus) return wrapOperatorResult(value + request.valueAs<T>());
    }
  } else {
    if (code == AttributeOp::equals) return wrap(value == request.valueAs<T>());
    if constexpr (requires { orderedPart(value) < orderedPart(value); }) {
      if (code == AttributeOp::less) {
        return wrap(orderedPart(value) < orderedPart(request.valueAs<T>()));
      }
    }
  }
  throwOpNotSupportedException(request.op);
}

template <typename T>
Ptr<GenericIf> attributeOp(void* object, bool /*isConst*/, AttributeOp const& op, void* key,
                           void* value, bool* unhandled) {
  T& self = *static_cast<T*>(object);
  Request const request{op, key, value};
  if (op.attr == nullptr) return operateOnWhole(self, request);

  Ptr<GenericIf> result;
  bool found = false;
  forEachAttribute<T>([&](auto const& attribute) {
    if (attribute.id != op.attr->id) return;
    found = true;
    result = operateOn(attribute, self, request);
  });
  if (!found && unhandled != nullptr) *unhandled = true;
  return result;
}

/// At its end an iterator answers the default key and member.
template <typename Iterator>
inline constexpr IteratorVTable iteratorFunctions{
    .iterObj = [](void* state) { return wrapAttrValue(static_cast<Iterator*>(state)->value()); },
    .iterKey = [](void* state) { return wrapAttrIndex(static_cast<Iterator*>(state)->key()); },
    .iterNonnull = [](void* state) { return static_cast<bool>(*static_cast<Iterator*>(state)); },
    .iterInc = [](void* state) { ++*static_cast<Iterator*>(state); },
    .iterDel = [](void* state) { delete static_cast<Iterator*>(state); },
};

/// From the first member when `key` is null.
template <typename T>
void* iteratorAt(void* object, ZavAttr const* attr, void* key, IteratorVTable const** functions) {
  void* state = nullptr;
  forEachAttribute<T>([&]<typename Item>(Item const& attribute) {
    if constexpr (OfKind<Item, ItemKind::collection>) {
      if (attribute.id != attr->id) return;
      using Members = typename Item::Type;
      using Iterator = typename Members::IteratorConst;
      Members const& members = attribute.get(*static_cast<T*>(object));
      state = new Iterator(key ? members.iteratorConst(*static_cast<typename Members::Key*>(key))
                               : members.iteratorConst());
      *functions = &iteratorFunctions<Iterator>;
    }
  });
  return state;
}

template <typename T>
void* iterator(void* object, ZavAttr const* attr, IteratorVTable const** functions) {
  return iteratorAt<T>(object, attr, nullptr, functions);
}

}  // namespace Zav::GenericIfImpl
