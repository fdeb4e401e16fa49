#include <string>

#include <zav/reflection/Wrap.h>

namespace Zav::GenericIfImpl {

Ptr<GenericIf> GenericIfPtrInterface::FromVoidPointer(ZavType const*, void const* object,
                                                      bool isConst) {
  if (object == nullptr) return nullptr;
  return allocate<GenericIfPtrInterface>(static_cast<PtrInterface const*>(object), isConst);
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
