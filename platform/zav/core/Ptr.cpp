#include <new>

#include <zav/core/Ptr.h>

namespace Zav {

constinit bool VFPtrInterface::threadSafePointers_ = false;
constinit AllocTrackTypeInfo PtrInterface::zavAllocTrackTypeInfo_;

void* zavMemAlloc(std::size_t size) { return ::operator new(size); }
void zavMemFree(void* memory) noexcept { ::operator delete(memory); }

PtrInterface::~PtrInterface() {
  if (accountedUnder_ != nullptr) accountedUnder_->trackDeallocation();
}

void PtrInterface::zeroReferencesIs(bool zero) {
  if (zero) delete this;
}

// A `Ptr` to const owns its object like any other.
void PtrInterface::handleZeroRef() const {
  const_cast<PtrInterface*>(this)->zeroReferencesIs(true);
}

}  // namespace Zav
