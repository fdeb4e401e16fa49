#include <algorithm>

#include <zav/reflection/EntityOperations.h>

namespace Zav::GenericIfImpl {

void forwardRawAttribute(GenericIfNotifiee& observer, ZavType const& type, AttributeId id,
                         void const* key, ZavType const* keyType) {
  auto const has = [&](ZavAttr const& attr) { return attr.id == id; };
  if (!std::ranges::any_of(type.attributes(), has)) return;
  if (key == nullptr) {
    observer.onRawAttribute(id);
  } else {
    observer.onRawAttribute(id, keyType->genericIf(key), true);
  }
}

}  // namespace Zav::GenericIfImpl
