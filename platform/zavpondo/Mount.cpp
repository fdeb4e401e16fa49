/*
 * Turns text into mount requests and carries them out on the tables of an entity manager. A mount
 * info is read from and printed as one line, such as "type 0 entry=64". Mounting checks the path,
 * makes an entity by its type name and gives each of its collections the table named after it
 * under that path. Unmounting goes by the registry of bindings and cleanup by what lies on disk,
 * so a mount keeps no record of what it mounted.
 */
#include <cerrno>
#include <charconv>
#include <filesystem>

#include <zav/reflection/Describe.h>
#include <zavpondo/Binding.h>
#include <zavpondo/Mount.h>

namespace ZavPondo {
namespace {

constexpr U32 defaultStartRows = 1024;

/// A path may come from a peer: it must stay inside the manager's directory. The manager checks
/// the same of each table's path, and also refuses links on the way.
std::string checkedPath(Zav::String const& path) {
  std::string text(path);
  bool acceptable = !text.empty() && text.front() != '/';
  // Walks the parts between slashes. "a/" and "a//b" both yield an empty part and are refused, as
  // is "a/../b".
  for (std::string_view rest = text; acceptable;) {
    auto const slash = rest.find('/');
    std::string_view const part = rest.substr(0, slash);
    acceptable = !part.empty() && part != "." && part != "..";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!acceptable) throw Pondo::MountException("Not a mount path: '" + text + "'");
  return text;
}

std::string lastPart(std::string const& path) {
  auto const slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ZavPondoType MountInfo::typeOf(std::intmax_t number) {
  // Compared at full width before the cast, so that -1 or a number beyond 32 bits cannot wrap into
  // a valid type.
  if (number < writer || number > keyShadow) {
    Zav::throwRangeException("Not a mount type: " + std::to_string(number) +
                             "; the types are 0 writer, 1 shadow, 2 reader and 3 key shadow");
  }
  return static_cast<ZavPondoType>(number);
}

MountInfo::MountInfo(std::string_view text) {
  std::string_view rest = text;
  auto const number = [&](std::string_view digits) {
    U32 value = 0;
    // An unsigned parse takes no sign or blank, and fails on empty or overflowing digits; the
    // check of `end` refuses leftovers such as "12x".
    auto const [end, error] = std::from_chars(digits.begin(), digits.end(), value);
    if (error != std::errc() || end != digits.end()) {
      Zav::throwRangeException("Not a mount info: " + std::string(text));
    }
    return value;
  };
  if (!rest.starts_with("type "))
    Zav::throwRangeException("Not a mount info: " + std::string(text));
  rest.remove_prefix(5);
  auto const end = rest.find(' ');
  type_ = typeOf(number(rest.substr(0, end)));
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  while (!rest.empty()) {
    auto const next = rest.find(' ');
    std::string_view const piece = rest.substr(0, next);
    auto const equals = piece.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      Zav::throwRangeException("Not a collection info: " + std::string(piece));
    }
    // For "type 0 entry=64" this stores entry with 64. A name given twice keeps its first place
    // and takes the last size.
    collectionInfoIs({Zav::String(piece.substr(0, equals)), number(piece.substr(equals + 1))});
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
}

void MountInfo::collectionInfoIs(CollectionInfo const& info) {
  for (CollectionInfo& each : collections_) {
    if (each.name == info.name) {
      each = info;
      return;
    }
  }
  collections_.push_back(info);
}

U32 MountInfo::sizeOf(Zav::String const& collection, U32 fallback) const {
  for (CollectionInfo const& each : collections_) {
    // A named size of 0 is returned as it is; only an absent name gets the fallback.
    if (each.name == collection) return each.size;
  }
  return fallback;
}

Zav::String MountInfo::stringValue() const {
  // Reads back through the text constructor as long as no name holds a space or '='.
  std::string text = "type " + std::to_string(type_);
  for (CollectionInfo const& each : collections_) {
    text.append(" ").append(std::string(each.name)).append("=").append(std::to_string(each.size));
  }
  return text;
}

Mount::Mount(std::string_view directory)
    : manager_(directory.empty() ? nullptr : Vessra::entityManagerFactory(std::string(directory))) {
}

Zav::String Mount::stringValue() const {
  return manager_ ? Zav::String(manager_->directory()) : Zav::String();
}

Vessra::EntityManager& Mount::checkedManager() const {
  if (!manager_) throw Pondo::MountException("A mount needs an entity manager");
  return *manager_;
}

Zav::Ptr<Zav::Entity> Mount::doMount(Zav::String const& path, Zav::String const& typeName,
                                     MountInfo const& info) const {
  Vessra::EntityManager& manager = checkedManager();
  std::string const where = checkedPath(path);
  // Shadow and reader are valid in a mount info, and are turned down here before an entity is
  // made.
  if (info.type() != writer && info.type() != keyShadow) {
    throw Pondo::MountException("Mount type " + std::to_string(info.type()) +
                                " is not served; mount as writer (0) or key shadow (3)");
  }
  Zav::ZavType const* const type = Zav::typeNode(typeName);
  if (type == nullptr || type->newEntityForDir == nullptr) return nullptr;
  Zav::Ptr<Zav::Entity> entity = type->newEntityForDir(lastPart(where), nullptr);
  // A copy of the list, taken with the bindings' lock released again: each mount below takes that
  // lock itself.
  auto const collections = CollectionBinding::of(*entity);
  if (collections.empty()) return nullptr;
  for (CollectionBinding* collection : collections) {
    std::string const file = where + "/" + collection->name();
    if (info.type() == writer) {
      collection->mountWriter(manager,
                              file,
                              info.sizeOf(collection->name().c_str(), defaultStartRows));
    } else {
      // A key shadow passes no size; those in the info count only for a writer.
      collection->mountReader(manager, file);
    }
  }
  return entity;
}

void Mount::doUnmount(Zav::String const& path) const {
  // The closing slash keeps "a/b" from matching tables under "a/bc"; those in deeper directories,
  // such as "a/b/c/entry", do match.
  CollectionBinding::unmountAll(checkedManager(), checkedPath(path) + "/");
}

void Mount::cleanup(Zav::String const& path) const {
  Vessra::EntityManager& manager = checkedManager();
  // The manager refuses a path that leads through a link, so this looks only at plain files of
  // a directory that it checks itself first.
  std::string const where = checkedPath(path);
  std::error_code error;
  // `where` has no leading slash, or joining it would discard the manager's directory.
  auto const directory = std::filesystem::path(manager.directory()) / where;
  std::vector<std::string> tables;
  // With the error code, a missing directory gives an empty walk, and cleanup then does nothing.
  for (auto const& each : std::filesystem::directory_iterator(directory, error)) {
    // The first test follows links, so a link to a plain file needs the second to be left out.
    if (each.is_regular_file(error) && !each.is_symlink(error)) {
      tables.push_back(each.path().filename().string());
    }
  }
  // The directory stays: readers that follow its tables watch it for the next writer.
  for (std::string const& table : tables)
    manager.cleanup((std::filesystem::path(where) / table).string());
}

}  // namespace ZavPondo

ZAV_DEFINE_ENUM(ZavPondo, ZavPondoType);
ZAV_DEFINE(ZavPondo::MountInfo);
ZAV_DEFINE(ZavPondo::Mount);

// Runs as the library loads, before any call could ask for these types by name.
[[gnu::constructor]] static void registerMount() {
  Zav::registerTypes<ZavPondo::ZavPondoType,
                     ZavPondo::MountInfo,
                     ZavPondo::Mount,
                     ZavPondo::CollectionControl>();
}
