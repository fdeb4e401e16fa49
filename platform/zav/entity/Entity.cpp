#include <zav/entity/Entity.h>
#include <zav/reflection/Describe.h>

namespace Zav {

constinit AllocTrackTypeInfo Entity::zavAllocTrackTypeInfo_;

Entity::~Entity() { notifiees_.deleteAll(); }

void Entity::parentIs(Entity* parent) {
  if (parent == parent_) return;
  parent_ = parent;
  handleParent(parent_);
}

String Entity::parentAttrName() const {
  if (parent_ == nullptr) return {};
  for (ZavType const* level = parent_->fwkType(); level != nullptr; level = level->base) {
    for (ZavAttr const& attr : level->attributes()) {
      if (attr.id == parentAttrId_) return attr.name;
    }
  }
  return {};
}

String Entity::fullName() const {
  if (parent_ == nullptr) return name();
  return parent_->fullName() + "/" + name();
}

void Entity::handleParent(Ptr<Entity> const&) {}

void Entity::zeroReferencesIs(bool zero) {
  // A reference that an observer takes and drops meanwhile brings the count back to zero.
  if (!zero || releasingChildren_) return;
  releasingChildren_ = true;
  zavChildrenDelAll();
  releasingChildren_ = false;
  if (references() == 0) PtrInterface::zeroReferencesIs(true);
}

}  // namespace Zav

ZAV_DEFINE(Zav::Entity);

[[gnu::constructor]] static void registerEntity() { Zav::registerTypes<Zav::Entity>(); }
