#include <string>

#include <zav/reflection/Wrap.h>

namespace Zav::GenericIfImpl {

Ptr<GenericIf> GenericIfPtrInterface::FromVoidPointer(ZavType const*, void const* object,
                                                      bool isConst) {
  if (object == nullptr) return nullptr;
  return allocate<GenericIfPtrInterface>(static_cast<PtrInterface const*>(object), isConst);
}

Ptr<GenericIf> GenericIfPtrInterface::FromStrRep(ZavType const* type, String const& text,
                                                 bool isConst) {
  bool const named = type->constructorArguments->name != nullptr;
  if (type->genericIfFromCtorArgs == nullptr || (!named && !text.empty())) {
    throw OpNotSupportedException(std::string(type->name) + " cannot be made from a name");
  }
  GenericIf::Arguments arguments;
  if (named) arguments.push_back(wrap(Name(text)));
  return type->genericIfFromCtorArgs(type, arguments, isConst);
}

void* GenericIfPtrInterface::voidPtrIs(ZavType const* wanted) const {
  for (ZavType const* level = type(); level != nullptr; level = level->base) {
    if (level == wanted) return const_cast<PtrInterface*>(object_.get());
  }
  throwTypeException(type(), wanted);
}

void checkArgumentCount(GenericIf::Arguments const& arguments, std::size_t expected) {
  if (arguments.size() != expected) {
    throw TypeException("Expected " + std::to_string(expected) + " arguments, got " +
                        std::to_string(arguments.size()));
  }
}

}  // namespace Zav::GenericIfImpl
