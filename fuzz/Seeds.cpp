// Writes the starting inputs of the fuzz targets, made from the registry so that a new type is
// fuzzed by being registered:
//
//   fuzz-seeds DIRECTORY
//
//   string-forms/       the string form of a default and a sample value of every parsed type
//   string-forms.dict   the words of those forms: punctuation, attribute and enumerator names
//   peer-bytes/         what a publisher sends of a sample entity of each streamed type, which
//                       then loses its members; of all of them on one connection; and what a
//                       subscriber of all of them sends when it removes their members
//   shared-memory/      the record of a sample row and key of every shared collection, and a
//                       table file of each

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <zav/log/Connection.h>

#include "Samples.h"

namespace {

using Fuzz::Handle;
using Zav::Entity;
using Zav::Ptr;
using Zav::ZavType;
namespace fs = std::filesystem;

using Bytes = std::vector<U8>;

/// Texts of values that a sample does not show, of types whose text the fuzzer would take long
/// to find.
std::vector<std::pair<char const*, char const*>> const moreTexts{
    {"Tivor::IntfId", "Ethernet1/2"},
    {"Tivor::IntfId", "Ethernet1/2/3"},
    {"Tivor::IntfId", "Port-Channel5"},
    {"Tivor::IntfId", "Vlan100"},
    {"Tivor::IntfId", "Loopback0"},
    {"Tivor::IntfId", "Tunnel7"},
    {"Tivor::IntfId", "DynamicTunnel1.5"},
    {"Tivor::IntfId", "#5"},
    {"Tivor::IpGenAddr", "2001:db8::1"},
    {"Tivor::IpGenPrefix", "2001:db8::/32"},
    {"Tivor::MplsLabelOperation", "swap 100"},
    {"Tivor::MplsLabelOperation", "pop"},
    {"Brel::ChipSet", "0 3 64"},
    {"ZavPondo::MountInfo", "type 0 entry=16"},
    {"float", "-0.0001"},
    {"Zav::String", "'\\x00\\'\\\\'"},
};

std::string fileName(std::string_view text) {
  std::string name;
  for (char const character : text)
    name += std::isalnum(static_cast<U8>(character)) ? character : '-';
  return name;
}

void writeFile(fs::path const& path, Bytes const& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<char const*>(bytes.data()), std::ssize(bytes));
}

Bytes headed(std::string_view header, Bytes const& payload) {
  Bytes bytes(header.begin(), header.end());
  bytes.push_back('\n');
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

Bytes textBytes(Zav::String const& text) { return {text.begin(), text.end()}; }

/// A word for the dictionary, quoted as libFuzzer reads it.
std::string dictionaryEntry(std::string_view word) {
  std::string entry = "\"";
  for (char const character : word) {
    if (character == '"' || character == '\\') {
      entry += '\\';
      entry += character;
    } else if (character >= ' ' && character <= '~') {
      entry += character;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<U8>(character));
      entry += escaped;
    }
  }
  return entry + '"';
}

void writeStringForms(fs::path const& directory) {
  fs::create_directories(directory / "string-forms");
  std::set<std::string> words{"Value('",
                              "', ** {'",
                              "': ",
                              ", '",
                              "})",
                              "[",
                              "]",
                              ", ",
                              "True",
                              "False",
                              "none",
                              "None",
                              "''",
                              "\\x",
                              "\\'",
                              "\\\\"};
  std::map<std::string, int> counts;
  auto const seed = [&](ZavType const& type, Zav::String const& text) {
    std::string const name = fileName(type.name) + "-" + std::to_string(counts[type.name]++);
    writeFile(directory / "string-forms" / name, headed(type.name, textBytes(text)));
  };
  for (ZavType const* const type : Zav::typeNodes()) {
    if (type->FromStrRep == nullptr || type->FromVoidPointer == nullptr) continue;
    if (type->genericIf() == nullptr) continue;  // an entity, whose text only names one
    try {
      type->parse(type->genericIf()->strRep());
    } catch (Zav::InternalException const&) {
      continue;  // it has no parser
    }
    words.insert("'" + std::string(type->name) + "'");
    for (Zav::ZavAttr const& attr : type->attributes()) words.insert(attr.name);
    seed(*type, type->genericIf()->strRep());
    if (Handle const sample = Fuzz::sampleOf(*type)) {
      if (sample->strRep() != type->genericIf()->strRep()) seed(*type, sample->strRep());
    }
  }
  for (auto const& [typeName, text] : moreTexts) seed(*Zav::typeNode(typeName), text);

  std::ofstream dictionary(directory / "string-forms.dict");
  for (std::string const& word : words) dictionary << dictionaryEntry(word) << '\n';
}

/// Two connections, each on a socket whose other end this process reads and writes itself, so
/// that it relays and records what each sends.
class RecordedLink {
 public:
  RecordedLink() {
    for (auto& pair : sockets_)
      Fuzz::expect(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0, "socketpair");
    publisher = Zav::connectionFactory(sockets_[0][0]);
    subscriber = Zav::connectionFactory(sockets_[1][0]);
  }
  RecordedLink(RecordedLink const&) = delete;
  RecordedLink& operator=(RecordedLink const&) = delete;
  ~RecordedLink() {
    ::close(sockets_[0][1]);
    ::close(sockets_[1][1]);
  }

  /// Relays until neither connection has anything more to say.
  void drain() {
    for (int round = 0; round != 100000; ++round) {
      publisher->dispatch();
      subscriber->dispatch();
      bool const forth = relay(sockets_[0][1], sockets_[1][1], published);
      bool const back = relay(sockets_[1][1], sockets_[0][1], subscribed);
      if (!forth && !back && !publisher->wantsWrite() && !subscriber->wantsWrite()) return;
    }
    Fuzz::expect(false, "a recorded link did not drain");
  }

  Ptr<Zav::Connection> publisher;
  Ptr<Zav::Connection> subscriber;
  Bytes published;   // what the publisher sent
  Bytes subscribed;  // what the subscriber sent

 private:
  static bool relay(int from, int to, Bytes& record) {
    std::array<U8, 1 << 16> buffer;
    ssize_t const count = ::recv(from, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (count <= 0) return false;
    record.insert(record.end(), buffer.begin(), buffer.begin() + count);
    for (ssize_t sent = 0; sent != count;) {
      ssize_t const now =
          ::send(to, buffer.data() + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
      Fuzz::expect(now > 0, "relaying a recorded link");
      sent += now;
    }
    return true;
  }

  int sockets_[2][2];
};

/// Removes the members that `Fuzz::fillWithSamples` set in each collection, children included.
void removeSamples(Ptr<Entity> const& entity) {
  Handle const handle = Zav::wrap(entity);
  for (Zav::ZavAttr const& attr : entity->fwkType()->attributes()) {
    if (attr.flags != Zav::AttrFlags::streamedMembers &&
        attr.flags != Zav::AttrFlags::ownedEntities) {
      continue;
    }
    try {
      handle->remove(attr.name,
                     attr.keyAttrName != nullptr ? Fuzz::sampleOf(*attr.type)->get(attr.keyAttrName)
                                                 : Fuzz::sampleOf(*attr.keyType));
    } catch (Bravik::Exception const&) {
    }
  }
}

void writePeerBytes(fs::path const& directory) {
  fs::create_directories(directory / "peer-bytes");
  auto const& types = Fuzz::streamedEntityTypes();
  for (ZavType const* const type : types) {
    RecordedLink link;
    Ptr<Entity> const original = Fuzz::sampleEntity(*type);
    link.publisher->publish(original);
    link.subscriber->subscribe(type->newEntityForDir(Zav::Name(type->name), nullptr));
    link.drain();
    removeSamples(original);
    link.drain();
    writeFile(directory / "peer-bytes" / fileName(type->name), link.published);
  }

  // The connection that fuzzing feeds publishes an entity of each type, in this order, so that
  // the records of a subscriber that changes its copies back reach them.
  RecordedLink link;
  std::vector<Ptr<Entity>> originals;
  std::vector<Ptr<Entity>> copies;
  for (ZavType const* const type : types) {
    originals.push_back(Fuzz::sampleEntity(*type));
    link.publisher->publish(originals.back());
    copies.push_back(type->newEntityForDir(Zav::Name(type->name), nullptr));
    link.subscriber->subscribe(copies.back());
  }
  link.drain();
  writeFile(directory / "peer-bytes" / "every-type", link.published);
  link.subscribed.clear();
  for (Ptr<Entity> const& copy : copies) removeSamples(copy);
  link.drain();
  writeFile(directory / "peer-bytes" / "every-type-changed-back", link.subscribed);
}

void writeSharedMemory(fs::path const& directory) {
  fs::create_directories(directory / "shared-memory");
  fs::path const scratch = directory / "shared-memory.table";
  for (Fuzz::SharedCollection const& collection : Fuzz::sharedCollections()) {
    if (collection.member == nullptr) continue;
    Bytes const row = Fuzz::recordOf(*Fuzz::sampleRow(*collection.member));
    Bytes const key = Fuzz::recordOf(*Fuzz::sampleOf(*collection.key));
    std::string const name = fileName(collection.member->name);
    writeFile(directory / "shared-memory" / (name + "-row"), headed(collection.member->name, row));
    writeFile(directory / "shared-memory" / (fileName(collection.key->name) + "-key"),
              headed(collection.key->name, key));

    fs::remove(scratch);
    {
      auto const table = Pondo::Table::writer(scratch, collection.format, 16);
      std::vector<std::byte> keyBytes(collection.format.keySize);
      auto const rowBytes = std::as_bytes(std::span(row));
      for (U8 number = 0; number != 6; ++number) {
        keyBytes[0] = std::byte(number);
        table->write({number * 0x9E37'79B9U, keyBytes}, rowBytes);
      }
      keyBytes[0] = std::byte(2);
      table->remove({2 * 0x9E37'79B9U, keyBytes}, nullptr);
      keyBytes[0] = std::byte(4);
      table->write({4 * 0x9E37'79B9U, keyBytes}, rowBytes.first(rowBytes.size() / 2));
    }
    std::ifstream file(scratch, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The target pads a file with zeros, as far as the writer had allocated it.
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    writeFile(directory / "shared-memory" / (name + "-table"),
              headed("table " + collection.format.rowType, bytes));
  }
  fs::remove(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  fs::path const directory = argv[1];
  writeStringForms(directory);
  writePeerBytes(directory);
  writeSharedMemory(directory);
  return 0;
}
