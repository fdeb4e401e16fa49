/*
 * Runs reflected operations on handles whose type is known only at run time. The public methods
 * look up the attribute by name, turn key and value handles into raw addresses of the expected
 * types, and pass them to `operate`. That walks from the handle's own type through its bases until
 * one level's entry point takes the operation. `ZavType::genericIf`, `construct` and `parse` make
 * handles through the descriptor's entry points.
 */
#include <string>

#include <zav/reflection/GenericIf.h>
#include <zav/reflection/Wrap.h>

namespace Zav {

using GenericIfImpl::addressIn;
using GenericIfImpl::throwOpNotSupportedException;

namespace {

// Returns the entry point so that the caller can invoke it in the same expression. For a null one
// the message reads, for example, "T cannot be parsed".
template <typename EntryPoint>
EntryPoint offered(EntryPoint entryPoint, ZavType const& type, char const* what) {
  if (entryPoint == nullptr) {
    throw OpNotSupportedException(std::string(type.name) + " cannot be " + what);
  }
  return entryPoint;
}

/// The key that `op` needs, which is none unless it names a member of a collection.
void* keyFor(AttributeOp const& op, GenericIf::Operand const& key) {
  // `op.attr` is null only for operations from `evaluate`, which never use `set`; that is why
  // `keyInMember` may read through it unchecked.
  ZavType const* const keyType = op.attr != nullptr ? op.attr->keyType : nullptr;
  bool const namesMember = op.code == AttributeOp::get || op.code == AttributeOp::set ||
                           op.code == AttributeOp::remove || op.code == AttributeOp::contains;
  // A member that holds its own key is set by its value alone.
  bool const keyInMember = op.code == AttributeOp::set && op.attr->keyAttrName != nullptr;
  // A missing key throws in `addressIn`, except for a `set` where the member holds its own key;
  // that one falls through and returns null.
  if (keyType != nullptr && namesMember && !(keyInMember && !key)) return addressIn(key, keyType);
  // A key that the operation has no use for, such as one given for a scalar, is refused and not
  // ignored.
  if (key) throwOpNotSupportedException(op);
  return nullptr;
}

}  // namespace

Ptr<GenericIf> ZavType::genericIf(void const* pointer) const {
  return offered(FromVoidPointer, *this, "held by a handle")(this, pointer, false);
}

Ptr<GenericIf> ZavType::construct(GenericIfArguments const& arguments) const {
  return offered(genericIfFromCtorArgs, *this, "built from arguments")(this, arguments, false);
}

Ptr<GenericIf> ZavType::parse(String const& text) const {
  return offered(FromStrRep, *this, "parsed")(this, text, false);
}

constinit AllocTrackTypeInfo GenericIf::zavAllocTrackTypeInfo_;

Ptr<GenericIf> GenericIf::get(std::string_view attrName, Operand const& key) const {
  return operate({&attribute(attrName), AttributeOp::get}, key, nullptr);
}

Ptr<GenericIf> GenericIf::set(std::string_view attrName, Operand const& value) {
  ZavAttr const& attr = attribute(attrName);
  // A collection that makes its members takes the new one's name as the mutator's argument.
  if (attr.flags == AttrFlags::ownedEntities && value) {
    return operate({&attr, AttributeOp::set}, value, nullptr);
  }
  // The empty key suits scalars and members that hold their own key; any other keyed collection
  // throws in `keyFor`.
  return set(attrName, {}, value);
}

Ptr<GenericIf> GenericIf::set(std::string_view attrName, Operand const& key, Operand const& value) {
  ZavAttr const& attr = attribute(attrName);
  // Without a value for a collection of entities: its own operation tells what that means.
  bool const ofEntities =
      attr.flags == AttrFlags::ownedEntities || attr.flags == AttrFlags::entityReferences;
  // A null value reaches the operation only for collections of entities: children are then made
  // from `key`, and a reference is stored as null. For every other attribute `addressIn` throws a
  // `TypeException`.
  return operate({&attr, AttributeOp::set},
                 key,
                 value || !ofEntities ? addressIn(value, attr.type) : nullptr);
}

Ptr<GenericIf> GenericIf::remove(std::string_view attrName, Operand const& key) {
  return operate({&attribute(attrName), AttributeOp::remove}, key, nullptr);
}

U32 GenericIf::count(std::string_view attrName) const {
  return unwrap<U32>(operate({&attribute(attrName), AttributeOp::count}, {}, nullptr));
}

bool GenericIf::contains(std::string_view attrName, Operand const& key) const {
  return unwrap<bool>(operate({&attribute(attrName), AttributeOp::contains}, key, nullptr));
}

GenericIf::Iterator GenericIf::iterator(std::string_view attrName, Operand const& key) const {
  ZavAttr const& attr = attribute(attrName);
  if (attr.keyType == nullptr) {
    throw OpNotSupportedException(std::string(attr.name) + " is not a collection");
  }
  void* const keyAddress = key ? key->voidPtrIs(attr.keyType) : nullptr;
  // The level that declares the collection makes its iterator.
  for (ZavType const* level = type(); level != nullptr; level = level->base) {
    if (level->genericIfIteratorKey == nullptr) continue;
    void* const object = voidPtrIs(level);
    IteratorVTable const* functions = nullptr;
    void* const state = keyAddress
                            ? level->genericIfIteratorKey(object, &attr, keyAddress, &functions)
                            : level->genericIfIterator(object, &attr, &functions);
    // A null state means that this level does not declare the collection, so the search goes on to
    // its base. The returned iterator takes over `state`, which its destructor releases, and holds
    // this handle through `owner_`.
    if (state != nullptr) return {this, state, *functions};
  }
  throw OpNotSupportedException(std::string(attr.name) + " cannot be walked");
}

// The operation gets the address of the by-value parameter, which is valid only until this call
// returns.
Ptr<GenericIf> GenericIf::call(std::string_view attrName, Arguments arguments) {
  return operate({&attribute(attrName), AttributeOp::call}, {}, &arguments);
}

// Only the operations on a whole value: the others need an attribute, which this has none of.
Ptr<GenericIf> GenericIf::evaluate(AttributeOp::Code code, Operand const& other) const {
  AttributeOp const op{nullptr, code};
  // Codes 9 to 12 pass. `get`, which is 0, would need an attribute and throws here.
  if (code < AttributeOp::isDefault || code > AttributeOp::plus) throwOpNotSupportedException(op);
  // `isDefault` ignores `other`; the remaining three need an operand that can be addressed as this
  // handle's type, and throw if it is null.
  bool const isBinary = code != AttributeOp::isDefault;
  return operate(op, {}, isBinary ? addressIn(other, type()) : nullptr);
}

ZavAttr const& GenericIf::attribute(std::string_view attrName) const {
  if (ZavAttr const* const attr = type()->attribute(attrName)) return *attr;
  throw OpNotSupportedException(std::string(type()->name) + " has no attribute " +
                                std::string(attrName));
}

Ptr<GenericIf> GenericIf::operate(AttributeOp const& op, Operand const& key, void* value) const {
  // Resolved once, before the walk, so a bad key throws before any level has acted.
  void* const keyAddress = keyFor(op, key);
  for (ZavType const* level = type(); level != nullptr; level = level->base) {
    if (level->genericIfAttributeOp == nullptr) continue;
    // The flag decides, not the result: a successful `set` may return null too. It starts false at
    // each level, and an entry point sets it when the attribute is not its own.
    bool unhandled = false;
    // The address is asked for anew at each level, as the type whose entry point receives it.
    auto result =
        level->genericIfAttributeOp(voidPtrIs(level), isConst_, op, keyAddress, value, &unhandled);
    if (!unhandled) return result;
  }
  throwOpNotSupportedException(op);
}

namespace GenericIfImpl {

// Names the operation by its number: `remove` on attribute `a` of type `T` gives "Operation 2 is
// not supported on T::a".
void throwOpNotSupportedException(AttributeOp const& op) {
  std::string const target =
      op.attr != nullptr ? std::string(op.attr->owner->name) + "::" + op.attr->name : "this value";
  throw OpNotSupportedException("Operation " + std::to_string(op.code) + " is not supported on " +
                                target);
}

// Either type may be null, which prints as "nothing"; `addressIn` uses that for an empty handle.
void throwTypeException(ZavType const* held, ZavType const* wanted) {
  auto const nameOf = [](ZavType const* type) { return type != nullptr ? type->name : "nothing"; };
  throw TypeException(std::string("Expected ") + nameOf(wanted) + ", got " + nameOf(held));
}

void throwUnhashableException(ZavType const* type) {
  throw UnhashableException(std::string(type->name) + " has no hash");
}

void* addressIn(GenericIf::Operand const& handle, ZavType const* type) {
  if (!handle) throwTypeException(nullptr, type);
  return handle->voidPtrIs(type);
}

}  // namespace GenericIfImpl
}  // namespace Zav
