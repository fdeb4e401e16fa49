#pragma once

// What the fuzz targets and their seed writer share: sample values of every registered type, the
// entities that a connection streams, the collections that lie in shared memory, and the ways to
// use a value that hostile bytes made.
//
// An input that names a type holds its name on the first line and the payload after it, so that
// a finding shows what it is about.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pondo/Table.h>
#include <zav/reflection/Wrap.h>

namespace Fuzz {

using Handle = Zav::Ptr<Zav::GenericIf>;

/// Ends the run as a finding, saying what did not hold, unless `holds`.
void expect(bool holds, std::string_view what);

/// An input split at its first line break.
struct Input {
  std::string_view header;
  std::span<U8 const> payload;
};
std::optional<Input> splitInput(U8 const* data, std::size_t size);

/// The type's default value.
Handle defaultOf(Zav::ZavType const& type);

/// A value of the type that differs from the default where the type allows it, built from samples
/// of its constructor's arguments; null for a type that no handle can hold.
Handle sampleOf(Zav::ZavType const& type);

/// A sample that also has something in the first two slots of each of its arrays, as a row of a
/// shared table would.
Handle sampleRow(Zav::ZavType const& type);

bool isEntity(Zav::ZavType const& type);

/// For each way that entities stream, the first type of the registry that streams so and that a
/// process can make from a name. The tables of the sources all stream as their base, and a peer
/// can announce that base itself.
std::vector<Zav::ZavType const*> const& streamedEntityTypes();

/// Sets each streamed attribute of the entity, and of each child that it makes, to samples.
void fillWithSamples(Zav::Ptr<Zav::Entity> const& entity);

/// An entity of the type, named after it, filled with samples.
Zav::Ptr<Zav::Entity> sampleEntity(Zav::ZavType const& type);

/// A collection of an entity that lies in a shared table: the entity's type and the collection's
/// name, the table's format, and the types that its rows and keys are read back as.
struct SharedCollection {
  Zav::ZavType const* owner;
  std::string name;
  Pondo::Format format;
  Zav::ZavType const* member;
  Zav::ZavType const* key;
};

/// Every shared collection of the entities that a process can make, one per row type.
std::vector<SharedCollection> const& sharedCollections();

/// The collection whose rows are of that type, or null.
SharedCollection const* sharedCollectionOf(std::string_view rowType);

/// The record of a value in shared memory: its compact byte form, or else its image.
std::vector<U8> recordOf(Zav::GenericIf const& value);

/// Reads a value of the type from a record in shared memory as the model does, or answers null
/// when the model would refuse the record.
Handle fromRecord(Zav::ZavType const& type, std::span<U8 const> record);

/// Calls everything of the value that reads it: its string form, hash and comparisons, each
/// attribute, each element of each array, and each function without arguments. A library error
/// is as good as an answer; any other aborts.
void useInEveryWay(Handle const& value);

}  // namespace Fuzz
