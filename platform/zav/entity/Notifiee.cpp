#include <algorithm>

#include <zav/entity/Notifiee.h>

namespace Zav {

constinit AllocTrackTypeInfo PtrInterface::NotifieeConst::zavAllocTrackTypeInfo_;

namespace {

// The error is thrown again as it is, not copied, so it is known by its object.
thread_local std::exception_ptr lastObserverError;

}  // namespace

void raiseObserverError(std::exception_ptr const& error) {
  lastObserverError = error;
  std::rethrow_exception(error);
}

bool raisedByObserver(std::exception_ptr const& error) {
  return error != nullptr && error == lastObserverError;
}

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

void NotifieeList::newBystander(Member* member) { bystanders_.push_back(member); }

void NotifieeList::deleteBystander(Member* member) {
  if (auto const found = std::ranges::find(bystanders_, member); found != bystanders_.end()) {
    bystanders_.erase(found);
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
  for (Member* bystander : std::exchange(bystanders_, {})) bystander->notifier_ = nullptr;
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
  if (Place const standing = place(); standing != Place::member || !zavMarkedForDeletion()) {
    leave(standing);
  }
  release();
}

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& object) {
  PtrInterface const* const next = object && accepts(*object) ? object.get() : nullptr;
  if (next == notifier_) return;
  leave(place());
  // The old notifier goes only now: it may hold the last reference to this observer's owner.
  PtrInterface const* const previous = notifier_;
  bool const counted = counted_;
  hold(next);
  enter(place());
  if (counted && previous != nullptr) intrusive_ptr_release(previous);
}

void PtrInterface::NotifieeConst::isRegisteredNotifieeIs(bool registered) {
  if (registered == registered_) return;
  leave(place());
  registered_ = registered;
  enter(place());
}

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
  if (weak == weak_) return;
  // A registered observer keeps its place among the members, and so hears as it did.
  Place const before = place();
  weak_ = weak;
  if (place() != before) {
    leave(before);
    enter(place());
  }
  PtrInterface const* const notifier = notifier_;
  bool const counted = counted_;
  notifier_ = nullptr;
  counted_ = false;
  hold(notifier);
  if (counted && notifier != nullptr) intrusive_ptr_release(notifier);
}

PtrInterface::NotifieeConst::Place PtrInterface::NotifieeConst::place() const {
  if (registered_) return Place::member;
  return weak_ ? Place::bystander : Place::nowhere;
}

void PtrInterface::NotifieeConst::enter(Place place) {
  NotifieeList* const list = this->list();
  if (list == nullptr) return;
  if (place == Place::member) list->newMember(this);
  if (place == Place::bystander) list->newBystander(this);
}

void PtrInterface::NotifieeConst::leave(Place place) {
  NotifieeList* const list = this->list();
  if (list == nullptr) return;
  if (place == Place::member) list->deleteMember(this);
  if (place == Place::bystander) list->deleteBystander(this);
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
