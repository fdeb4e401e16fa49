#pragma once

// Type descriptors: constant data that tells the runtime what a type holds and how to reach it.
// This is their format and their registry. zav/reflection fills them in and works with them.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <boost/container/container_fwd.hpp>

#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/core/Types.h>

namespace Zav {

class Dir;
class Entity;
class GenericIf;
class GenericIfNotifiee;
/// The flags of a stream adapter.
class Zav_BitSet {
 public:
  constexpr explicit Zav_BitSet(U32 bits = 0) : bits_(bits) {}
  constexpr U32 bits() const { return bits_; }

 private:
  U32 bits_;
};
struct AttributeOp;
struct IteratorVTable;

namespace NboAttrLog {
class In;
class Out;
class Demuxer;
}  // namespace NboAttrLog

/// The arguments of a reflected call or construction.
using GenericIfArguments = boost::container::small_vector<Ptr<GenericIf const>, 8>;

/// What kind of attribute a record describes. Compare whole words; single bits are not dependable.
enum class AttrFlags : U32 {
  argument = 0x580002ff,
  settable = 0x380002ff,
  alias = 0x300000ff,
  computed = 0x500000ff,
  constant = 0x500800ff,
  constantFunction = 0x501800ff,
  function = 0x101000ff,
  staticFunction = 0x101800ff,
  enumerator = 0x508000ff,
  hash = 0x100000ff,
  array = 0x384106ff,
  valueSet = 0x380102ff,
  // Of entities.
  streamedScalar = 0xb80003ff,
  streamedCounter = 0xb00003ff,
  scalar = 0xb80002ff,
  streamedMembers = 0xb80103ff,
  members = 0xb80102ff,
  sharedMembers = 0xb80102ff,
  entityFunction = 0x103000ff,
  entityName = 0x180002ff,
  entityParent = 0x382002ff,
  entityChildren = 0x102100ff,
  ownedEntities = 0xb9210300,     ///< entities that the owner makes from their names, and parents
  entityReferences = 0xb82102ff,  ///< counted references to entities, under their names
};

/// What kind of type a descriptor describes.
enum class TypeFlags : U32 {
  none = 0,
  value = 0x1ffff,
  streamedValue = 0x81ffff,
  number = 0x1ff00,
  streamedNumber = 0x81ff00,
  enumeration = 0x91ffff,
  entity = 0x202ffff,
  streamedEntity = 0x282ffff,
};

/// A parameter of a function or constructor. A list of them ends with two nulls.
struct Parameter {
  char const* name = nullptr;
  char const* type = nullptr;  ///< as `typeNode` takes it
};

/// One attribute of a type as reflection and the attribute log know it: its name, id, kind
/// (`flags`) and types.
struct ZavAttr {
  char const* name = nullptr;
  ZavType const* owner = nullptr;  ///< whose table holds this record, also for an inherited one
  ZavType const* type = nullptr;   ///< of the value, the member or the result
  ZavType const* keyType = nullptr;
  char const* keyAttrName = nullptr;  ///< for a member that holds its own key
  Parameter const* arguments = nullptr;
  AttributeId id = 0;
  AttrFlags flags{};
};

/// An entry point that a type does not offer is null.
struct ZavType {
  char const* name = nullptr;
  ZavType const* base = nullptr;
  ZavAttr const* attrs = nullptr;
  Parameter const* constructorArguments = nullptr;

  Ptr<Entity> (*newEntityForDir)(Name const& name, Dir* directory) = nullptr;
  Ptr<Entity> (*newEntityForAttrLog)(Ptr<NboAttrLog::In> const& in, Zav_BitSet flags,
                                     U32 number) = nullptr;
  void (*childAttrLogIs)(ZavType const* type, char const* attrName, Ptr<Entity> const& child,
                         NboAttrLog::Demuxer* output) = nullptr;

  /// Wraps a copy of the value at `pointer`, or for null the default.
  Ptr<GenericIf> (*FromVoidPointer)(ZavType const* type, void const* pointer,
                                    bool isConst) = nullptr;
  Ptr<GenericIf> (*genericIfFromCtorArgs)(ZavType const* type, GenericIfArguments const& arguments,
                                          bool isConst) = nullptr;
  Ptr<GenericIf> (*FromStrRep)(ZavType const* type, String const& text, bool isConst) = nullptr;

  /// `key` and `value` point at objects of the attribute's types, and for a call `value` points at
  /// `GenericIfArguments`. Nothing checks that here; the methods of `GenericIf` do.
  Ptr<GenericIf> (*genericIfAttributeOp)(void* object, bool isConst, AttributeOp const& op,
                                         void* key, void* value, bool* unhandled) = nullptr;
  void* (*genericIfIterator)(void* object, ZavAttr const* attr,
                             IteratorVTable const** functions) = nullptr;
  void* (*genericIfIteratorKey)(void* object, ZavAttr const* attr, void* key,
                                IteratorVTable const** functions) = nullptr;
  Ptr<PtrInterface> (*genericIfNotifiee)(GenericIfNotifiee* observer) = nullptr;

  U32 sizeWord = 0;  ///< the alignment in the top four bits, the size below them
  U32 attrCount = 0;
  TypeFlags flags{};

  static constexpr unsigned alignmentShift = 28;
  U32 size() const { return sizeWord & ((1U << alignmentShift) - 1); }
  U32 alignment() const { return sizeWord >> alignmentShift; }

  std::span<ZavAttr const> attributes() const { return {attrs, attrCount}; }

  /// Null when the type has no such attribute.
  ZavAttr const* attribute(std::string_view attrName) const;

  /// The name without its namespaces and enclosing classes.
  std::string_view unqualifiedName() const;

  /// The entry points that make a handle, for callers. Each raises an error where it is null.
  Ptr<GenericIf> genericIf(void const* pointer = nullptr) const;
  Ptr<GenericIf> construct(GenericIfArguments const& arguments) const;
  Ptr<GenericIf> parse(String const& text) const;
};

static_assert(sizeof(void*) != 4 ||
              (sizeof(ZavType) == 17 * sizeof(U32) && sizeof(ZavAttr) == 8 * sizeof(U32)));

/// Registers a descriptor, which must last as long as the process. Libraries do so as they load;
/// it must not happen while another thread looks a type up.
void typeNodeIs(ZavType const* type);

/// The registered descriptor of that name, or null.
ZavType const* typeNode(std::string_view fullName);

/// Every registered descriptor, in the order of registration.
std::vector<ZavType const*> typeNodes();

}  // namespace Zav
