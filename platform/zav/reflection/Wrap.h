#pragma once

// Between C++ values and reflection handles.

#include <cstddef>
#include <tuple>
#include <utility>

#include <zav/reflection/GenericIf.h>
#include <zav/value/Model.h>
#include <zav/value/TypeOf.h>

namespace Zav {
namespace GenericIfImpl {

/// The handle to an object, which it shares. The address of an object, under any of its types, is
/// that of its `PtrInterface`.
class GenericIfPtrInterface final : public GenericIf {
 public:
  /// No object gives no handle.
  static Ptr<GenericIf> FromVoidPointer(ZavType const* type, void const* object, bool isConst);

  /// A new entity of the type, which the text names as the type's constructor takes a name. A
  /// type that cannot be made from a name alone refuses, as a nameless one does any text but the
  /// empty one.
  static Ptr<GenericIf> FromStrRep(ZavType const* type, String const& text, bool isConst);

  GenericIfPtrInterface(Ptr<PtrInterface const> object, bool isConst)
      : GenericIf(isConst), object_(std::move(object)) {}

  ZavType const* type() const override { return object_->fwkType(); }
  void* voidPtrIs(ZavType const* wanted) const override;
  U32 hash() const override { throwUnhashableException(type()); }
  String strRep() const override { return type()->name; }

 private:
  Ptr<PtrInterface const> object_;
};

void checkArgumentCount(GenericIf::Arguments const& arguments, std::size_t expected);

}  // namespace GenericIfImpl

/// A handle to a copy of `value`, or to the object that it refers to.
template <typename T>
Ptr<GenericIf> wrap(T const& value) {
  if constexpr (Reference<T>) {
    return typeOf<T>->genericIf(static_cast<PtrInterface const*>(value.get()));
  } else {
    return typeOf<T>->genericIf(&value);
  }
}

/// What the handle holds, which must be a `T` or derived from it.
template <typename T>
T unwrap(GenericIf::Operand const& handle) {
  ZavType const* const type = typeOf<T>;
  if constexpr (Reference<T>) {
    auto* const object = static_cast<PtrInterface*>(handle ? handle->voidPtrIs(type) : nullptr);
    return static_cast<typename T::element_type*>(object);
  } else {
    return *static_cast<T const*>(GenericIfImpl::addressIn(handle, type));
  }
}

namespace GenericIfImpl {

// What a descriptor's entry points answer: a value, a key, and the result of an operator.

template <typename T>
Ptr<GenericIf> wrapAttrValue(T const& value) {
  return wrap(value);
}

template <typename T>
Ptr<GenericIf> wrapAttrIndex(T const& key) {
  return wrap(key);
}

template <typename T>
Ptr<GenericIf> wrapOperatorResult(T const& result) {
  return wrap(result);
}

template <typename... Types>
std::tuple<Types...> unwrapConstructorArgs(Parameters<Types...> const&,
                                           GenericIf::Arguments const& arguments) {
  checkArgumentCount(arguments, sizeof...(Types));
  [[maybe_unused]] auto next = arguments.begin();
  return {unwrap<Types>(*next++)...};  // braces evaluate from left to right
}

/// `arguments` points at `GenericIf::Arguments`, or is null for none.
template <typename... Types>
std::tuple<Types...> unwrapFunctionArgs(Parameters<Types...> const& parameters,
                                        void const* arguments) {
  if (arguments == nullptr) return unwrapConstructorArgs(parameters, {});
  return unwrapConstructorArgs(parameters, *static_cast<GenericIf::Arguments const*>(arguments));
}

}  // namespace GenericIfImpl
}  // namespace Zav
