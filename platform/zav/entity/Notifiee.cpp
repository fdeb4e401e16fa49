#include <algorithm>

#include <zav/entity/Notifiee.h>

namespace Zav {

constinit AllocTrackTypeInfo PtrInterface::NotifieeConst::zavAllocTrackTypeInfo_;

void NotifieeList::newMember(Member* member) {
  members_.push_back(member);
  ++count_;
}

void NotifieeList::deleteMember(Member* member) {
  auto const found = std::ranges::find(members_, member);
  if (found == members_.end()) return;
  --count_;
  if (visits_ > 0) {
    *found = nullptr;
  } else {
    members_.erase(found);
  }
}

void NotifieeList::deleteAll() {
  // A visit under way goes on over the same slots, and finds each of them empty.
  std::vector<Member*> leaving;
  if (visits_ > 0) {
    leaving = members_;
    std::ranges::fill(members_, nullptr);
  } else {
    leaving = std::exchange(members_, {});
  }
  count_ = 0;
  // A counted notifier may be the last reference to the owner of another member, so every member
  // is detached before any notifier is released.
  std::vector<PtrInterface const*> counted;
  for (Member* member : leaving) {
    if (member == nullptr) continue;
    member->registered_ = false;
    if (std::exchange(member->counted_, false)) counted.push_back(member->notifier_);
    member->notifier_ = nullptr;
  }
  for (PtrInterface const* notifier : counted) intrusive_ptr_release(notifier);
}

NotifieeList::Visiting::~Visiting() {
  if (--list_.visits_ == 0 && list_.members_.size() != list_.count_) {
    std::erase(list_.members_, nullptr);
  }
}

PtrInterface::NotifieeConst::~NotifieeConst() {
  if (registered_ && !zavMarkedForDeletion()) {
    if (NotifieeList* const members = list()) members->deleteMember(this);
  }
  release();
}

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& object) {
  PtrInterface const* const next = object && accepts(*object) ? object.get() : nullptr;
  if (next == notifier_) return;
  if (registered_) {
    if (NotifieeList* const members = list()) members->deleteMember(this);
  }
  // The old notifier goes only now: it may hold the last reference to this observer's owner.
  PtrInterface const* const previous = notifier_;
  bool const counted = counted_;
  hold(next);
  if (registered_) {
    if (NotifieeList* const members = list()) members->newMember(this);
  }
  if (counted && previous != nullptr) intrusive_ptr_release(previous);
}

void PtrInterface::NotifieeConst::isRegisteredNotifieeIs(bool registered) {
  if (registered == registered_) return;
  registered_ = registered;
  NotifieeList* const members = list();
  if (members == nullptr) return;
  if (registered) {
    members->newMember(this);
  } else {
    members->deleteMember(this);
  }
}

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
  if (weak == weak_) return;
  weak_ = weak;
  PtrInterface const* const notifier = notifier_;
  bool const counted = counted_;
  notifier_ = nullptr;
  counted_ = false;
  hold(notifier);
  if (counted && notifier != nullptr) intrusive_ptr_release(notifier);
}

void PtrInterface::NotifieeConst::hold(PtrInterface const* object) {
  notifier_ = object;
  counted_ = object != nullptr && !weak_;
  if (counted_) intrusive_ptr_add_ref(object);
}

void PtrInterface::NotifieeConst::release() {
  PtrInterface const* const notifier = std::exchange(notifier_, nullptr);
  if (std::exchange(counted_, false) && notifier != nullptr) intrusive_ptr_release(notifier);
}

}  // namespace Zav
