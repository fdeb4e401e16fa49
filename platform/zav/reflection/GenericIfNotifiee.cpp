#include <zav/reflection/EntityOperations.h>

namespace Zav::GenericIfImpl {

Ptr<PtrInterface> GenericIfNotifiee_::make(GenericIfNotifiee* observer) {
  if (observer == nullptr) throw TypeException("A generic observer is needed");
  return allocate<GenericIfNotifiee_>(*observer);
}

bool GenericIfNotifiee_::onAttribute(AttributeId id, void const* key, ZavType const* keyType) {
  observer_.onRawAttribute(id, key != nullptr ? keyType->genericIf(key) : nullptr);
  return true;
}

}  // namespace Zav::GenericIfImpl
