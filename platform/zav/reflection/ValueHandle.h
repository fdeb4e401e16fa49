#pragma once

// The handle that holds a value, an enumeration or a built-in, and the entry points that make one.

#include <tuple>
#include <type_traits>
#include <utility>

#include <zav/core/Hash.h>
#include <zav/reflection/Wrap.h>
#include <zav/value/StringForm.h>
#include <zav/value/Visit.h>

namespace Zav::GenericIfImpl {

/// The items of one kind in a model, as a tuple.
template <ItemKind kind, typename Item>
constexpr auto select(Item const& item) {
  if constexpr (OfKind<Item, ItemKind::group>) {
    return item.apply([](auto const&... inner) { return std::tuple_cat(select<kind>(inner)...); });
  } else if constexpr (OfKind<Item, kind>) {
    return std::tuple(item);
  } else {
    return std::tuple();
  }
}

template <typename T>
constexpr auto argumentAttributes() {
  auto const own = select<ItemKind::argument>(modelOf<T>);
  if constexpr (Extends<T>) {
    return std::tuple_cat(argumentAttributes<BaseOf<T>>(), own);
  } else {
    return own;
  }
}

template <typename T>
inline constexpr auto constructorParameters = [] {
  if constexpr (lists<T, ItemKind::constructor>()) {
    return std::get<0>(select<ItemKind::constructor>(modelOf<T>)).detail;
  } else {
    return std::apply(
        [](auto const&... each) { return Parameters<TypeOfItem<decltype(each)>...>(each.name...); },
        argumentAttributes<T>());
  }
}();

/// Owns a `T`, and has the entry points that make a `Wrapper` around one.
template <typename T, typename Wrapper>
class GenericIfValue : public GenericIf {
 public:
  static Ptr<GenericIf> FromVoidPointer(ZavType const*, void const* pointer, bool isConst) {
    if (pointer == nullptr) return allocate<Wrapper>(T(), isConst);
    return allocate<Wrapper>(*static_cast<T const*>(pointer), isConst);
  }

  static Ptr<GenericIf> FromStrRep(ZavType const*, String const& text, bool isConst) {
    return allocate<Wrapper>(strepToValue<T>(text), isConst);
  }

  static Ptr<GenericIf> genericIfFromCtorArgs(ZavType const*, Arguments const& arguments,
                                              bool isConst) {
    auto const unwrapped = unwrapConstructorArgs(constructorParameters<T>, arguments);
    return allocate<Wrapper>(std::make_from_tuple<T>(unwrapped), isConst);
  }

  GenericIfValue(T const& value, bool isConst) : GenericIf(isConst), value_(value) {}

 protected:
  /// A value ignores the constness of its handle.
  T& value() const { return value_; }

 private:
  mutable T value_;
};

template <typename T>
class GenericIf_ final : public GenericIfValue<T, GenericIf_<T>> {
 public:
  using GenericIf_::GenericIfValue::GenericIfValue;

  ZavType const* type() const override { return typeOf<T>; }

  void* voidPtrIs(ZavType const* wanted) const override { return addressAs<T>(wanted); }

  U32 hash() const override {
    if constexpr (requires { this->value().hash(); }) {
      return this->value().hash();
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return mixedHash(this->value());
    } else {
      throwUnhashableException(type());
    }
  }

  String strRep() const override {
    if constexpr (std::is_pointer_v<T>) {
      return format("%p", this->value());
    } else {
      return Zav::valueToStrep(this->value());
    }
  }

 private:
  template <typename Level>
  void* addressAs(ZavType const* wanted) const {
    if (wanted == typeOf<Level>) return static_cast<Level*>(&this->value());
    if constexpr (Value<Level>) {
      if constexpr (Extends<Level>) return addressAs<BaseOf<Level>>(wanted);
    }
    throwTypeException(type(), wanted);
  }
};

}  // namespace Zav::GenericIfImpl
