#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <zav/core/Types.h>

namespace Zav {

class NotifieeList;
struct ZavType;

template <typename T>
using Ptr = boost::intrusive_ptr<T>;

/// A reference count, as objects and texts carry it.
class VFPtrInterface {
 public:
  /// Makes every count change atomically. Set it before a second thread shares anything counted.
  static bool threadSafePointers_;

  VFPtrInterface(VFPtrInterface const&) = delete;
  VFPtrInterface& operator=(VFPtrInterface const&) = delete;

  U32 references() const { return references_.load(std::memory_order_relaxed); }

 protected:
  VFPtrInterface() = default;
  ~VFPtrInterface() = default;

  void addReference() const { change(1); }

  /// True when that was the last one.
  bool dropReference() const { return change(-1) == 0; }

 private:
  U32 change(int by) const {
    auto const step = static_cast<U32>(by);
    if (threadSafePointers_) return references_.fetch_add(step, std::memory_order_acq_rel) + step;
    U32 const count = references() + step;
    references_.store(count, std::memory_order_relaxed);
    return count;
  }

  mutable std::atomic<U32> references_ = 0;
};

/// How many objects of one type have been made and freed; what shows a leak in a running process.
class AllocTrackTypeInfo {
 public:
  void trackAllocation() { allocations_.fetch_add(1, std::memory_order_relaxed); }
  void trackDeallocation() { deallocations_.fetch_add(1, std::memory_order_relaxed); }

  std::size_t allocations() const { return allocations_.load(std::memory_order_relaxed); }
  std::size_t live() const {
    return allocations() - deallocations_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<std::size_t> allocations_ = 0;
  std::atomic<std::size_t> deallocations_ = 0;
};

void* zavMemAlloc(std::size_t size);
void zavMemFree(void* memory) noexcept;

/// The base of every object that is held through a `Ptr`.
class PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;  // <zav/entity/Notifiee.h>

  /// A type that declares no record of its own is accounted under that of its nearest base.
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  /// The object's observers; null for an object that cannot be observed.
  virtual NotifieeList* notifieeList() const { return nullptr; }
  virtual void hasNotificationActiveIs(bool active) { hasNotificationActive_ = active; }

  /// Told when the last reference has gone, and frees the object. An override may put that off.
  virtual void zeroReferencesIs(bool zero);

  /// The descriptor of the object's type; null for an object that reflection cannot reach.
  virtual ZavType const* fwkType() const { return nullptr; }
  virtual ~PtrInterface();

  bool hasNotificationActive() const { return hasNotificationActive_; }
  bool zavMarkedForDeletion() const { return markedForDeletion_; }
  void zavMarkedForDeletionIs(bool marked) { markedForDeletion_ = marked; }

  static void* operator new(std::size_t size) { return zavMemAlloc(size); }
  static void operator delete(void* memory) noexcept { zavMemFree(memory); }

 protected:
  PtrInterface() = default;

 private:
  void handleZeroRef() const;

  friend void intrusive_ptr_add_ref(PtrInterface const* object) { object->addReference(); }
  friend void intrusive_ptr_release(PtrInterface const* object) {
    if (object->dropReference()) object->handleZeroRef();
  }

  template <typename T, typename... Arguments>
  friend Ptr<T> allocate(Arguments&&... arguments);

  bool hasNotificationActive_ = false;
  bool markedForDeletion_ = false;
  AllocTrackTypeInfo* accountedUnder_ = nullptr;
};

/// Makes an object, accounts for it and switches its notifications on.
template <typename T, typename... Arguments>
Ptr<T> allocate(Arguments&&... arguments) {
  Ptr<T> object(new T(std::forward<Arguments>(arguments)...));
  PtrInterface& base = *object;
  base.accountedUnder_ = &T::zavAllocTrackTypeInfo_;
  base.accountedUnder_->trackAllocation();
  base.hasNotificationActiveIs(true);
  return object;
}

}  // namespace Zav
