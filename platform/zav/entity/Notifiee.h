#pragma once

// Observers, and the list through which an object calls them.
//
// A list is safe against whatever its members do while it visits them: a handler may unregister
// or destroy any observer, itself included, register another, empty the list, change the object
// or drop the last reference to it (the notifying operation keeps the object until it returns). An
// observer that joins during a visit hears from the next one on. A handler that throws does not
// keep the others from hearing; the first error reaches the notifying call once all have heard.
// Such an error stays known as an observer's, so that what applies a change for someone else can
// tell it from a refusal of the change itself.

#include <exception>
#include <vector>

#include <zav/core/Ptr.h>
#include <zav/core/Types.h>
#include <zav/core/ZavType.h>

namespace Zav {

/// Raises again what a handler raised, known as an observer's error.
[[noreturn]] void raiseObserverError(std::exception_ptr const& error);

/// Whether `error` is the observer's error that was last raised in this thread.
bool raisedByObserver(std::exception_ptr const& error);

/// The observers of one object, in the order in which they registered.
class NotifieeList {
 public:
  using Member = PtrInterface::NotifieeConst;

  NotifieeList() = default;
  NotifieeList(NotifieeList const&) = delete;
  NotifieeList& operator=(NotifieeList const&) = delete;
  ~NotifieeList() { deleteAll(); }

  bool empty() const { return count_ == 0; }
  U32 count() const { return count_; }

  void newMember(Member* member);
  void deleteMember(Member* member);

  /// A weak observer that holds the object but is not registered: it hears nothing, and is kept
  /// only so that it forgets the object when the object goes.
  void newBystander(Member* member);
  void deleteBystander(Member* member);

  /// Every member and bystander leaves and forgets its notifier.
  void deleteAll();

  /// Calls `visit(member)` for each member that belonged when the visit began and still does.
  template <typename Visit>
  void doVisit(Visit const& visit);

  /// Calls `handler` on each such member of the handler's observer class whose notifications are
  /// on, with the key when there is one. A member of another class is left out.
  template <typename Observer>
  void doVisit(void (Observer::*handler)());
  template <typename Observer, typename Parameter, typename Key>
  void doVisit(void (Observer::*handler)(Parameter), Key const& key);

 private:
  class Visiting;

  std::vector<Member*> members_;  // null where one left during a visit
  std::vector<Member*> bystanders_;
  U32 count_ = 0;
  U32 visits_ = 0;
};

/// An observer of one object. It may live anywhere, on the stack too; while it is registered and
/// holds its notifier, it is in that object's list, and it hears while its notifications are on,
/// as they are from the start. By default it holds a counted reference to its notifier, so that the
/// object outlives its observers; a weak one lets the object go first, which detaches the observer.
class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  NotifieeConst(NotifieeConst const&) = delete;
  NotifieeConst& operator=(NotifieeConst const&) = delete;
  ~NotifieeConst() override;

  PtrInterface const* notifierObject() const { return notifier_; }

  /// An object that this observer cannot observe (of another type) leaves it without a notifier.
  /// A registered observer moves from the old notifier's list to the new one's.
  void notifierIs(Ptr<PtrInterface const> const& object);

  bool isRegisteredNotifiee() const { return registered_; }
  void isRegisteredNotifieeIs(bool registered);

  bool isWeakReference() const { return weak_; }
  void isWeakReferenceIs(bool weak);

  /// Offered every notification before its typed handler; an observer that hears attributes by
  /// id (a program that knows the type only by name) takes it and answers true. `key` points at
  /// an object of `keyType`, or is null for an attribute without a key.
  virtual bool onAttribute(AttributeId /*id*/, void const* /*key*/, ZavType const* /*keyType*/) {
    return false;
  }

 protected:
  NotifieeConst() { PtrInterface::hasNotificationActiveIs(true); }

  /// Whether the object is of the type that this observer observes.
  virtual bool accepts(PtrInterface const& /*object*/) const { return true; }

 private:
  friend class NotifieeList;

  NotifieeList* list() const { return notifier_ ? notifier_->notifieeList() : nullptr; }
  /// Where this observer stands in its notifier's list: a member while registered, a bystander
  /// while weak and not registered, and otherwise nowhere, for it keeps its notifier.
  enum class Place : U8 { nowhere, member, bystander };
  Place place() const;
  void enter(Place place);
  void leave(Place place);
  void hold(PtrInterface const* object);
  void release();

  PtrInterface const* notifier_ = nullptr;
  bool counted_ = false;  // whether `notifier_` carries a reference
  bool registered_ = false;
  bool weak_ = false;
};

/// Marks the members of a list as visited, and closes the holes when the outermost visit ends.
class NotifieeList::Visiting {
 public:
  explicit Visiting(NotifieeList& list) : list_(list) { ++list_.visits_; }
  Visiting(Visiting const&) = delete;
  Visiting& operator=(Visiting const&) = delete;
  ~Visiting();

 private:
  NotifieeList& list_;
};

template <typename Visit>
void NotifieeList::doVisit(Visit const& visit) {
  Visiting const visiting(*this);
  std::exception_ptr firstError;
  std::size_t const end = members_.size();
  for (std::size_t i = 0; i != end; ++i) {
    Member* const member = members_[i];
    if (member == nullptr) continue;
    try {
      visit(*member);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) raiseObserverError(firstError);
}

template <typename Observer>
void NotifieeList::doVisit(void (Observer::*handler)()) {
  doVisit([handler](Member& member) {
    if (!member.hasNotificationActive()) return;
    if (auto* const observer = dynamic_cast<Observer*>(&member)) (observer->*handler)();
  });
}

template <typename Observer, typename Parameter, typename Key>
void NotifieeList::doVisit(void (Observer::*handler)(Parameter), Key const& key) {
  doVisit([handler, &key](Member& member) {
    if (!member.hasNotificationActive()) return;
    if (auto* const observer = dynamic_cast<Observer*>(&member)) (observer->*handler)(key);
  });
}

}  // namespace Zav
