#pragma once

#include <string_view>
#include <utility>

#include <boost/container/small_vector.hpp>

#include <bravik/Exception.h>
#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/core/ZavType.h>

namespace Zav {

/// The target has no such attribute, or does not serve the operation.
class OpNotSupportedException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// A handle, or a list of them, is not of the type that is needed.
class TypeException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

class UnhashableException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// One reflected operation.
struct AttributeOp {
  enum Code : U32 {
    get = 0,
    set = 1,
    remove = 2,
    count = 3,
    buckets = 4,  ///< of an in-process map; 0 for every other collection
    contains = 5,
    call = 8,
    isDefault = 9,
    equals = 10,
    less = 11,
    plus = 12,
  };

  ZavAttr const* attr;  ///< null for an operation on the whole value
  Code code;
};

struct IteratorVTable {
  Ptr<GenericIf> (*iterObj)(void* iterator);
  Ptr<GenericIf> (*iterKey)(void* iterator);
  bool (*iterNonnull)(void* iterator);
  void (*iterInc)(void* iterator);
  void (*iterDel)(void* iterator);
};

/// An observer that hears every attribute of an entity by its id, for a program that knows the
/// entity's type only by name; `GenericIf::NotifieeConst`. An entity's descriptor makes the
/// observer of its type that forwards to it, which attaches to entities of that type alone:
///
///   auto forwarder = entity->fwkType()->genericIfNotifiee(&observer);
///   forwarder->notifierIs(entity);   // a `PtrInterface::NotifieeConst`
///   forwarder->isRegisteredNotifieeIs(true);
class GenericIfNotifiee {
 public:
  /// A scalar changed.
  virtual void onRawAttribute(AttributeId /*id*/) {}
  /// The member of a collection at `key` changed; `keyed` is true.
  virtual void onRawAttribute(AttributeId /*id*/, Ptr<GenericIf> const& /*key*/, bool /*keyed*/) {}

 protected:
  ~GenericIfNotifiee() = default;
};

/// A handle to a value or an object, for a program that knows its type only by name:
///
///   auto key = Zav::typeNode("Tunnel::TunnelTable::TunnelId")->parse("5");
///   Zav::String text = key->call("toCliStrep")->strRep();
///
/// A handle to a value owns a copy of it. Every operation checks the types of its operands.
class GenericIf : public PtrInterface {
 public:
  using AttributeOp = Zav::AttributeOp;
  using Arguments = GenericIfArguments;
  using Operand = Ptr<GenericIf const>;
  using NotifieeConst = GenericIfNotifiee;
  class Iterator;

  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  virtual ZavType const* type() const = 0;

  /// The address of what the handle holds, as `type`: its own or one of its bases.
  virtual void* voidPtrIs(ZavType const* type) const = 0;
  virtual U32 hash() const = 0;
  virtual String strRep() const = 0;

  /// As the maker of the handle gave it. It restricts nothing.
  bool isConst() const { return isConst_; }

  // The `key` is for a collection or an array.
  Ptr<GenericIf> get(std::string_view attrName, Operand const& key = {}) const;
  /// Null, except for a collection that makes its members, which answers the member. Such a
  /// collection takes the member's name as `value`, or as `key` without a value.
  Ptr<GenericIf> set(std::string_view attrName, Operand const& value);
  Ptr<GenericIf> set(std::string_view attrName, Operand const& key, Operand const& value);
  Ptr<GenericIf> remove(std::string_view attrName, Operand const& key);
  U32 count(std::string_view attrName) const;
  bool contains(std::string_view attrName, Operand const& key) const;

  /// From the first member, or from `key`; at its end when that key is absent.
  Iterator iterator(std::string_view attrName, Operand const& key = {}) const;

  /// Null for a function without a result.
  Ptr<GenericIf> call(std::string_view attrName, Arguments arguments = {});

  /// `!`, `==`, `<` or `+` on the whole value.
  Ptr<GenericIf> evaluate(AttributeOp::Code code, Operand const& other = {}) const;

 protected:
  explicit GenericIf(bool isConst) : isConst_(isConst) {}

 private:
  ZavAttr const& attribute(std::string_view attrName) const;
  Ptr<GenericIf> operate(AttributeOp const& op, Operand const& key, void* value) const;

  bool isConst_;
};

/// Walks a collection or an array, and keeps the handle that holds it alive.
class GenericIf::Iterator {
 public:
  using IteratorVTable = Zav::IteratorVTable;

  Iterator(Operand owner, void* state, IteratorVTable const& functions)
      : owner_(std::move(owner)), state_(state), functions_(functions) {}
  Iterator(Iterator const&) = delete;
  Iterator& operator=(Iterator const&) = delete;
  ~Iterator() { functions_.iterDel(state_); }

  explicit operator bool() const { return functions_.iterNonnull(state_); }
  Ptr<GenericIf> key() const { return functions_.iterKey(state_); }
  Ptr<GenericIf> value() const { return functions_.iterObj(state_); }
  Iterator& operator++() {
    functions_.iterInc(state_);
    return *this;
  }

 private:
  Operand owner_;
  void* state_;
  IteratorVTable const& functions_;
};

namespace GenericIfImpl {

[[noreturn]] void throwOpNotSupportedException(AttributeOp const& op);
[[noreturn]] void throwTypeException(ZavType const* held, ZavType const* wanted);
[[noreturn]] void throwUnhashableException(ZavType const* type);

/// `voidPtrIs` on a handle that may be null, which is a type error too.
void* addressIn(GenericIf::Operand const& handle, ZavType const* type);

}  // namespace GenericIfImpl
}  // namespace Zav
