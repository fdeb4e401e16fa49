// Bytes from shared memory, which another process wrote and may have damaged. The input's first
// line says what they are:
//
//   a row or key type of a shared collection    its record, read back as the model reads a row
//   "table " and a row type                     the start of a table's file, the rest zeros
//
// A record is refused, or makes a value that answers whatever it is asked. A damaged file raises
// `Bravik::CorruptionDetectedException` or `Pondo::MountException`, or serves rows: in a reader, in
// an entity of the model that follows it through an entity manager, and in a writer that takes it
// over. No operation crashes, loops without end or grows the file without bound.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <bravik/Corruption.h>
#include <vessra/EntityManager.h>
#include <zav/reflection/EntityOperations.h>
#include <zavpondo/Binding.h>

#include "Samples.h"

namespace {

using Fuzz::SharedCollection;

constexpr std::string_view tablePrefix = "table ";
constexpr U64 fileStep = 64 * 1024;          // a writer grows a file by this much at least
constexpr U64 fileLimit = 64 * 1024 * 1024;  // far beyond what a run's few writes need

/// Where the run keeps its table file, removed when the run ends.
class Directory {
 public:
  Directory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "shared-memory-XXXXXX").string();
    Fuzz::expect(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
  }
  ~Directory() { std::filesystem::remove_all(path_); }

  std::string table() const { return path_ + "/table"; }
  /// The directory of an entity manager of the run's own, emptied.
  std::string emptyManaged() const {
    std::string const managed = path_ + "/managed";
    std::filesystem::remove_all(managed);
    std::filesystem::create_directories(managed + "/" + mountPath);
    return managed;
  }

  static constexpr char const* mountPath = "rows";

 private:
  std::string path_;
};

Directory const& directory() {
  static Directory const instance;
  return instance;
}

/// Rows and keys, read back as the model reads them and then used in every way.
struct Use final : Pondo::RowSink, Pondo::KeyListener {
  explicit Use(SharedCollection const& collection) : collection(collection) {}

  void take(std::span<std::byte const> row) override { useAs(*collection.member, row); }

  void onKey(Pondo::Key key) override {
    if (keys.size() < 16) {
      keys.push_back({key.hash, std::vector(key.bytes.begin(), key.bytes.end())});
    }
    useAs(*collection.key, key.bytes);
  }

  static void useAs(Zav::ZavType const& type, std::span<std::byte const> bytes) {
    auto const* const first = reinterpret_cast<U8 const*>(bytes.data());
    if (Fuzz::Handle const value = Fuzz::fromRecord(type, {first, bytes.size()})) {
      Fuzz::useInEveryWay(value);
    }
  }

  struct HeardKey {
    U32 hash;
    std::vector<std::byte> bytes;
    Pondo::Key key() const { return {hash, bytes}; }
  };

  SharedCollection const& collection;
  std::vector<HeardKey> keys;
};

/// What a record made, it writes again as a record that reads back to the same.
void expectRecordReadsBack(Zav::ZavType const& type, Fuzz::Handle const& value) {
  try {
    Fuzz::Handle const again = Fuzz::fromRecord(type, Fuzz::recordOf(*value));
    Fuzz::expect(again && again->strRep() == value->strRep(), "a record does not read back");
  } catch (Bravik::Exception const&) {  // a value that cannot be written says so
  }
}

void writeFile(std::string const& path, std::span<U8 const> bytes) {
  std::filesystem::remove(path);
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  Fuzz::expect(fd >= 0, "making the table file");
  Fuzz::expect(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
               "writing the table file");
  U64 const size = (bytes.size() + fileStep - 1) / fileStep * fileStep;
  Fuzz::expect(::ftruncate(fd, static_cast<off_t>(size)) == 0, "sizing the table file");
  ::close(fd);
}

template <typename Action>
void untilDamageShows(Action const& action) {
  try {
    action();
  } catch (Bravik::CorruptionDetectedException const&) {
  } catch (Pondo::MountException const&) {
  }
}

void read(std::string const& path, SharedCollection const& collection, Use& use) {
  untilDamageShows([&] {
    std::unique_ptr<Pondo::Table> const reader = Pondo::Table::reader(path, collection.format);
    int polls = 0;
    while (reader->poll(use, 64)) {
      Fuzz::expect(++polls != 100000, "a reader's polls never end");
    }
    Pondo::Cursor cursor;
    for (U64 rows = 0; reader->next(cursor, use); ++rows) {
      Fuzz::expect(rows != 1'000'000, "a walk never ends");
    }
    for (auto const& heard : use.keys) reader->lookup(heard.key(), use);
    reader->rows();
    reader->sequence();
    reader->sleep();
  });
}

/// Hears the keys of an entity's collections by their ids, as a program that knows its type only
/// by name, and reads each one's entry.
struct Follower final : Zav::GenericIf::NotifieeConst {
  Follower(Fuzz::Handle entity, SharedCollection const& collection)
      : entity(std::move(entity)), collection(collection) {}

  void onRawAttribute(Zav::AttributeId id, Fuzz::Handle const& key, bool /*keyed*/) override {
    if (id != entity->type()->attribute(collection.name)->id) return;
    Fuzz::useInEveryWay(entity->get(collection.name, key));
  }

  Fuzz::Handle entity;
  SharedCollection const& collection;
};

/// Mounts an entity of the collection's owner as a key shadow on the damaged file, through an
/// entity manager, and follows it: each collection raises on damage, or leaves the damaged table
/// and goes on empty, as `detach` says.
void follow(std::span<U8 const> bytes, SharedCollection const& collection, bool detach) {
  std::string const managed = directory().emptyManaged();
  writeFile(managed + "/" + Directory::mountPath + "/" + collection.name, bytes);
  auto const manager = Vessra::entityManagerFactory(managed);
  Zav::Ptr<Zav::Entity> const entity =
      collection.owner->newEntityForDir(Zav::Name(Directory::mountPath), nullptr);
  Fuzz::Handle const handle = Zav::wrap(entity);
  Follower follower(handle, collection);
  auto const forwarder = collection.owner->genericIfNotifiee(&follower);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(entity);
  observer->isRegisteredNotifieeIs(true);
  untilDamageShows([&] {
    for (ZavPondo::CollectionBinding* const binding : ZavPondo::CollectionBinding::of(*entity)) {
      binding->onCorruptionIs(detach ? ZavPondo::OnCorruption::detach
                                     : ZavPondo::OnCorruption::raise);
      binding->mountReader(*manager, std::string(Directory::mountPath) + "/" + binding->name());
    }
    pollfd wake{manager->fileDescriptor(), POLLIN, 0};
    for (int round = 0; ::poll(&wake, 1, 0) == 1; ++round) {
      Fuzz::expect(round != 100000, "an entity manager never stops waking");
      manager->dispatch();
    }
    U64 members = 0;
    for (auto member = handle->iterator(collection.name); member; ++member) {
      Fuzz::expect(++members != 1'000'000, "a walk of a collection never ends");
      member.key()->strRep();
      Fuzz::useInEveryWay(member.value());
    }
  });
}

/// Takes the file over and changes it: rows under the keys that the reader heard of and under
/// new ones, and removals.
void write(std::string const& path, SharedCollection const& collection, Use& use) {
  static std::map<std::string, std::vector<U8>> records;
  std::vector<U8>& record = records[collection.format.rowType];
  if (record.empty()) record = Fuzz::recordOf(*Fuzz::sampleOf(*collection.member));
  std::vector<std::byte> const row(
      reinterpret_cast<std::byte const*>(record.data()),
      reinterpret_cast<std::byte const*>(record.data()) + record.size());
  untilDamageShows([&] {
    std::unique_ptr<Pondo::Table> const writer = Pondo::Table::writer(path, collection.format, 16);
    for (auto const& heard : use.keys) writer->write(heard.key(), row);
    std::vector<std::byte> key(collection.format.keySize);
    for (U8 number = 0; number != 40; ++number) {
      key[0] = std::byte(number);
      writer->write({number * 0x9E37'79B9U, key}, row);
      if (number % 3 == 2) {
        key[0] = std::byte(number - 1);
        writer->remove({(number - 1U) * 0x9E37'79B9U, key}, &use);
      }
    }
    for (auto const& heard : use.keys) writer->remove(heard.key(), &use);
    Pondo::Cursor cursor;
    while (writer->next(cursor, use)) {
    }
  });
  Fuzz::expect(std::filesystem::file_size(path) <= fileLimit / 2, "a writer grew the file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A file that grows without bound fails its growth instead of filling the disk.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit const limit{fileLimit, fileLimit};
  Fuzz::expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "limiting the size of files");
  Fuzz::sharedCollections();
  directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  auto const input = Fuzz::splitInput(data, size);
  if (!input) return -1;
  if (input->header.starts_with(tablePrefix)) {
    SharedCollection const* const collection =
        Fuzz::sharedCollectionOf(input->header.substr(tablePrefix.size()));
    if (collection == nullptr || collection->member == nullptr) return -1;
    std::string const path = directory().table();
    writeFile(path, input->payload);
    Use use(*collection);
    read(path, *collection, use);
    follow(input->payload, *collection, input->payload.size() % 2 == 1);
    write(path, *collection, use);
    return 0;
  }
  for (SharedCollection const& collection : Fuzz::sharedCollections()) {
    for (Zav::ZavType const* const type : {collection.member, collection.key}) {
      if (type == nullptr || type->name != input->header) continue;
      if (Fuzz::Handle const value = Fuzz::fromRecord(*type, input->payload)) {
        Fuzz::useInEveryWay(value);
        expectRecordReadsBack(*type, value);
      }
      return 0;
    }
  }
  return -1;
}
