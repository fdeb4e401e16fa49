#include <zav/reflection/EntityOperations.h>

namespace Zav::GenericIfImpl {

void forwardRawAttribute(GenericIfNotifiee& observer, AttributeId id, void const* key,
                         ZavType const* keyType) {
  if (key == nullptr) {
    observer.onRawAttribute(id);
  } else {
    observer.onRawAttribute(id, keyType->genericIf(key), true);
  }
}

}  // namespace Zav::GenericIfImpl
