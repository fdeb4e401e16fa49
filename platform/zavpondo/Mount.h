#pragma once

// The mount service: makes an entity of a type known by name and binds its shared-memory
// collections to the tables under a path of its entity manager's directory.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vessra/EntityManager.h>
#include <zav/entity/Entity.h>
#include <zav/value/Value.h>

namespace ZavPondo {

/// How a process mounts a table. Only the writer and the key shadow are served.
enum ZavPondoType : U32 {
  writer = 0,
  shadow = 1,
  reader = 2,
  keyShadow = 3,
};
ZAV_ENUM(ZavPondoType, writer, shadow, reader, keyShadow);

/// The starting size of one collection of a mounted entity.
struct CollectionInfo {
  CollectionInfo(Zav::String collection, U32 rows) : name(std::move(collection)), size(rows) {}

  Zav::String name;
  U32 size;

  bool operator==(CollectionInfo const&) const = default;
};

/// What a mount asks for: its type, and the starting size of each collection that it names.
class MountInfo {
 public:
  ZAV_VALUE(MountInfo);

  MountInfo() = default;
  explicit MountInfo(ZavPondoType type) : type_(type) {}

  /// A type by its number: 0 writer, 1 shadow, 2 reader, 3 key shadow. Any other number raises
  /// `Zav::RangeException`. Every integer comes here, so that none, not even a literal 0, is
  /// taken for a null text.
  template <std::integral Number>
  requires(!std::same_as<Number, bool>) explicit MountInfo(Number type)
      : type_(typeOf(static_cast<std::intmax_t>(type))) {}

  /// Reads the string form, "type 0" followed by " name=size" for each collection.
  explicit MountInfo(std::string_view text);
  explicit MountInfo(std::nullptr_t) = delete;

  ZavPondoType type() const { return type_; }
  std::vector<CollectionInfo> const& collectionInfos() const { return collections_; }
  void collectionInfoIs(CollectionInfo const& info);

  /// The starting size of the collection, or `fallback` when the info does not name it.
  U32 sizeOf(Zav::String const& collection, U32 fallback) const;

  Zav::String stringValue() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(),
                           Zav::unstreamed(),
                           Zav::field(&MountInfo::type_),
                           Zav::field(&MountInfo::collections_));
  }

 private:
  static ZavPondoType typeOf(std::intmax_t number);

  ZavPondoType type_ = writer;
  std::vector<CollectionInfo> collections_;
};

/// Mounts entities under the directory of an entity manager. Copies share the manager.
class Mount {
 public:
  ZAV_VALUE(Mount);

  /// Without an entity manager: every mount is refused.
  Mount() = default;
  explicit Mount(Zav::Ptr<Vessra::EntityManager> manager) : manager_(std::move(manager)) {}

  /// The string form is the manager's directory; reading it makes a manager, and nothing on disk.
  explicit Mount(std::string_view directory);

  Zav::Ptr<Vessra::EntityManager> const& manager() const { return manager_; }

  /// Makes an entity of the type, named after the path's last part, and mounts its collections:
  /// as their writer, or as a key shadow that follows the writer. Null for a type that cannot be
  /// made by name or holds no shared collection; the mount service's errors reach the caller.
  Zav::Ptr<Zav::Entity> doMount(Zav::String const& path, Zav::String const& typeName,
                                MountInfo const& info) const;

  /// Unbinds every entity mounted at the path; a writer gives up its claim.
  void doUnmount(Zav::String const& path) const;

  /// Removes the tables at the path. Refused while a writer holds one of them.
  void cleanup(Zav::String const& path) const;

  Zav::String stringValue() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(), Zav::unstreamed(), Zav::field(&Mount::manager_));
  }

 private:
  Vessra::EntityManager& checkedManager() const;

  Zav::Ptr<Vessra::EntityManager> manager_;
};

}  // namespace ZavPondo
