#pragma once

// The kinds of type that a model can mention, and the way from each to its descriptor.

#include <concepts>
#include <type_traits>

#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/core/Types.h>
#include <zav/core/ZavType.h>

namespace Zav {

/// A type with `ZAV_VALUE`.
template <typename T>
concept Value = requires {
  typename T::ZavValue;
};

/// A type with `ZAV_ENUM`.
template <typename T>
concept Enumeration = std::is_enum_v<T> && requires(T value) {
  zavModel(value);
};

/// A `Ptr` to an object.
template <typename T>
concept Reference = std::same_as<T, Ptr<typename T::element_type>>;

template <typename T>
inline constexpr char const* builtinName = nullptr;
template <>
inline constexpr char const* builtinName<bool> = "bool";
template <>
inline constexpr char const* builtinName<U8> = "U8";
template <>
inline constexpr char const* builtinName<U16> = "U16";
template <>
inline constexpr char const* builtinName<U32> = "U32";
template <>
inline constexpr char const* builtinName<U64> = "U64";
template <>
inline constexpr char const* builtinName<float> = "float";
template <>
inline constexpr char const* builtinName<String> = "Zav::String";
template <>
inline constexpr char const* builtinName<Name> = "Zav::Name";
template <>
inline constexpr char const* builtinName<VoidPtr> = "Zav::VoidPtr";
template <>
inline constexpr char const* builtinName<VoidPtrConst> = "Zav::VoidPtrConst";

/// Holds the descriptor of a type that cannot hold its own.
template <typename T>
struct Builtin {
  static ZavType const _zavType;
};

extern template struct Builtin<bool>;
extern template struct Builtin<U8>;
extern template struct Builtin<U16>;
extern template struct Builtin<U32>;
extern template struct Builtin<U64>;
extern template struct Builtin<float>;
extern template struct Builtin<String>;
extern template struct Builtin<Name>;
extern template struct Builtin<VoidPtr>;
extern template struct Builtin<VoidPtrConst>;

/// The result of a function that has none.
extern ZavType const _zavType_void;

/// The name stands beside the descriptor because a constant expression may take the address of a
/// descriptor from another source file, but not read it.
struct TypeRef {
  ZavType const* descriptor;
  char const* name;
};

// Use it through the constants below. If a program's code touched a `_zavName`, the linker would
// copy that name out of its section and into the program.
template <typename T>
constexpr TypeRef typeRef() {
  if constexpr (std::is_void_v<T>) {
    return {&_zavType_void, "void"};
  } else if constexpr (Enumeration<T>) {
    return zavModel(T()).type;
  } else if constexpr (Reference<T>) {
    return {&T::element_type::_zavType, T::element_type::_zavName};
  } else if constexpr (requires { T::_zavType; }) {
    return {&T::_zavType, T::_zavName};
  } else {
    return {&Builtin<T>::_zavType, builtinName<T>};
  }
}

template <typename T>
inline constexpr ZavType const* typeOf = typeRef<T>().descriptor;

template <typename T>
inline constexpr char const* typeNameOf = typeRef<T>().name;

/// Registers the types, in this order.
template <typename... Types>
void registerTypes() {
  (typeNodeIs(typeOf<Types>), ...);
}

}  // namespace Zav
