/*
 * Gives the built-in types and `void` their descriptors as compile-time constants, so they are
 * complete before the load-time function below registers them.
 */
#include <zav/reflection/Describe.h>

namespace Zav {

template <typename T>
constinit ZavType const Builtin<T>::_zavType = GenericIfImpl::describeCopyable<T>();

template struct Builtin<bool>;
template struct Builtin<U8>;
template struct Builtin<U16>;
template struct Builtin<U32>;
template struct Builtin<U64>;
template struct Builtin<float>;
template struct Builtin<String>;
template struct Builtin<Name>;
template struct Builtin<VoidPtr>;
template struct Builtin<VoidPtrConst>;

// Written out by hand because `describeAnyType` needs `sizeof` and `alignof`, which `void` does
// not have.
constinit ZavType const _zavType_void{.name = typeNameOf<void>,
                                      .constructorArguments = &GenericIfImpl::noParameters};

[[gnu::constructor]] static void registerBuiltins() {
  registerTypes<void, bool, U8, U16, U32, U64, float, String, Name, VoidPtr, VoidPtrConst>();
}

}  // namespace Zav
