// An entry costs what its used slots cost. Here its unused slots lie on pages that crash the test
// when they are read or written, and every allocation and release is counted.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/DecapGroup.h>
#include <tunnel/fib/TunnelFib.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>

#include "support/Links.h"
#include "support/Pages.h"
#include "support/Samples.h"
#include "support/Tables.h"

namespace {

std::size_t allocations = 0;
std::size_t releases = 0;

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* const memory = std::malloc(size)) return memory;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  releases += memory != nullptr ? 1 : 0;
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  releases += memory != nullptr ? 1 : 0;
  std::free(memory);
}

namespace {

using namespace Testing;
using Tunnel::TunnelFib::TunnelFibEntry;

/// `arrays`: where the slots of each of the entry's arrays of 512 start. `add` sets one slot.
template <typename Entry, typename Element, typename Add>
void expectCostFollowsUse(std::vector<std::size_t> const& arrays, Element const& element, Add add) {
  SCOPED_TRACE(Entry::_zavType.name);
  Pages first(sizeof(Entry)), second(sizeof(Entry));
  for (std::size_t const start : arrays) {
    first.forbid(start + 3 * sizeof element, start + 512 * sizeof element);
    second.forbid(start + 3 * sizeof element, start + 512 * sizeof element);
  }
  Bytes record(1024);
  Entry().serialize(record.data());  // the first use of a trace facility creates it
  std::size_t const allocationsBefore = allocations;

  Entry& entry = *new (first.data()) Entry();
  for (U32 slot = 0; slot != 3; ++slot) (entry.*add)(slot, element);
  Entry& copy = *new (second.data()) Entry(entry);
  bool const copied = copy == entry && !!copy;
  copy = Entry();
  bool const cleared = !copy;
  copy = std::move(entry);
  copy.serialize(record.data());
  U32 const size = entry.deserializeLen(record.data(), copy.serializeLen());
  entry.deserialize(record.data(), copy.serializeLen());
  bool const readBack = entry == copy;

  EXPECT_EQ(allocations, allocationsBefore);
  EXPECT_TRUE(copied && cleared && readBack);
  EXPECT_EQ(size, sizeof(Entry));
}

template <typename... Entries, typename Element>
void expectCostFollowsVias(Element const& element) {
  (expectCostFollowsUse<Entries>({48}, element, &Entries::viaIs), ...);
}

TEST(Cost, OfAnEntryFollowsItsUsedSlotsAndIncludesNoAllocation) {
  expectCostFollowsVias<BgpLuPushTunnelTableEntry,
                        BgpLuTunnelTableEntry,
                        GreIntfTunnelTableEntry,
                        IpsecGreIntfTunnelTableEntry,
                        IpsecVtiIntfTunnelTableEntry>(via(1));
  expectCostFollowsVias<IgpTunnelTableEntryBase,
                        LdpTunnelTableEntry,
                        SrTunnelTableEntry,
                        SrTeSegmentListTunnelTableEntry>(mplsVia(1));
  expectCostFollowsUse<StaticTunnelTableEntry>({48, 34868},
                                               mplsVia(1),
                                               &StaticTunnelTableEntry::viaIs);
  expectCostFollowsUse<TunnelFibEntry>({16, 16404},
                                       TunnelVia(address(1), port(1), {}),
                                       &TunnelFibEntry::tunnelViaIs);
}

// Once a table holds its rows, replacing them and reading them back takes nothing from the heap,
// neither in the writer nor in a reader.
TEST(Cost, OfASteadyReplaceOrLookupIncludesNoAllocation) {
  TemporaryDirectory directory;
  auto const manager = Vessra::entityManagerFactory(directory.path());
  TunnelTableMounter const mounter{ZavPondo::Mount(manager)};
  auto const writer =
      boost::dynamic_pointer_cast<LdpTunnelTable>(mounter.mountWriter(ldpTunnelTable));
  auto const reader =
      boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
  ASSERT_TRUE(writer && reader);
  auto const entryOf = [](U64 index, U32 metric) {
    LdpTunnelTableEntry entry(idOf(ldpTunnel, index));
    entry.igpMetricIs(metric);
    for (U32 slot = 0; slot != 3; ++slot) entry.viaIs(slot, mplsVia(slot + 1));
    return entry;
  };
  std::vector<LdpTunnelTableEntry> entries;
  for (U64 index = 1; index <= 200; ++index) entries.push_back(entryOf(index, 1));
  for (auto const& entry : entries) writer->entryIs(entry);
  for (auto const& entry : entries) writer->entryIs(entry);  // the free blocks are known by now

  std::size_t const before = allocations;
  U32 vias = 0;
  for (auto const& entry : entries) {
    writer->entryIs(entry);
    vias += reader->entry(entry.tunnelId()).viaCount() + writer->entry(entry.tunnelId()).viaCount();
  }
  EXPECT_EQ(allocations, before);
  EXPECT_EQ(vias, 2 * 3 * entries.size());
}

TEST(Cost, TheCounterSeesTheLibrarysAllocations) {
  std::size_t const before = allocations;
  Zav::String const text = TunnelId().toStrep();
  EXPECT_GT(allocations, before);
}

/// Dispatches until the connection has read all that the peer sent.
void readAll(Zav::Connection& connection) {
  for (pollfd readable{connection.fileDescriptor(), POLLIN, 0}; ::poll(&readable, 1, 0) == 1;) {
    connection.dispatch();
  }
}

// A peer that sends nothing but the begin of one sweep after another, over a copy of many groups:
// each begin after the first costs what was sent since the last, not a copy of the collection.
TEST(Cost, OfADispatchFollowsTheBytesThatItReadsNotTheCollectionThatTheyName) {
  constexpr U32 groups = 2000;
  constexpr S32 decapGroup = 258;
  auto const copy = Tunnel::Decap::configInputFactory("input");
  for (U32 group = 0; group != groups; ++group) copy->decapGroupIs("group" + std::to_string(group));
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  auto const connection = Zav::connectionFactory(sockets[0]);
  connection->subscribe(copy);
  std::vector<U8> bytes = Testing::peerAnnouncement(copy->fwkType()->name, "input");
  std::vector<U8> const begin = Testing::peerRecord(2, decapGroup, {});
  bytes.insert(bytes.end(), begin.begin(), begin.end());
  ASSERT_EQ(::write(sockets[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  readAll(*connection);

  bytes.clear();
  while (bytes.size() + begin.size() <= 64 * 1024)
    bytes.insert(bytes.end(), begin.begin(), begin.end());
  std::size_t const before = allocations;
  ASSERT_EQ(::write(sockets[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  readAll(*connection);
  EXPECT_LT(allocations - before, bytes.size() / begin.size());
  EXPECT_EQ(copy->decapGroupCount(), groups);

  std::vector<U8> const end = Testing::peerRecord(3, decapGroup, {});
  ASSERT_EQ(::write(sockets[1], end.data(), end.size()), static_cast<ssize_t>(end.size()));
  readAll(*connection);
  EXPECT_EQ(copy->decapGroupCount(), 0U);  // none was sent again
  ::close(sockets[1]);
}

// A peer that begins a sweep and never ends it, while it sends its members again and again, costs
// the copy what the members do, not what the records do; and its end still keeps what was sent.
TEST(Cost, OfASweepThatNeverEndsFollowsItsMembersNotItsRecords) {
  constexpr S32 decapGroup = 258;
  constexpr U32 groups = 4;
  auto const copy = Tunnel::Decap::configInputFactory("input");
  copy->decapGroupIs("not sent");
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  auto const connection = Zav::connectionFactory(sockets[0]);
  connection->subscribe(copy);
  auto const send = [&](std::vector<U8> const& bytes) {
    ASSERT_EQ(::write(sockets[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    readAll(*connection);
  };
  std::vector<U8> bytes = Testing::peerAnnouncement(copy->fwkType()->name, "input");
  std::vector<U8> const begin = Testing::peerRecord(2, decapGroup, {});
  bytes.insert(bytes.end(), begin.begin(), begin.end());
  // Each name is too long to be held inline, so that each copy of it is an allocation.
  std::vector<U8> round;
  for (U32 group = 0; group != groups; ++group) {
    auto const payload = Zav::allocate<Zav::NboAttrLog::Out>();
    payload->put(Zav::String("a group whose name is held on the heap " + std::to_string(group)));
    payload->put(U32{2 + group});
    std::vector<U8> const record = Testing::peerRecord(1, decapGroup, payload->bytes());
    round.insert(round.end(), record.begin(), record.end());
  }
  bytes.insert(bytes.end(), round.begin(), round.end());
  send(bytes);
  ASSERT_EQ(copy->decapGroupCount(), groups + 1);

  bytes.clear();
  while (bytes.size() + round.size() <= 64 * 1024)
    bytes.insert(bytes.end(), round.begin(), round.end());
  std::size_t const live = allocations - releases;
  for (int time = 0; time != 100; ++time) send(bytes);
  EXPECT_LT(allocations - releases - live, std::size_t{4096});

  send(Testing::peerRecord(3, decapGroup, {}));
  EXPECT_EQ(copy->decapGroupCount(), groups);
  EXPECT_EQ(copy->decapGroup("not sent"), nullptr);
  ::close(sockets[1]);
}

// A group added and removed again and again streams to a copy and leaves it each time; once that
// is over, neither end of the connection holds more than it did after the first few times.
TEST(Cost, OfAConnectionFollowsTheEntitiesThatExistNotThoseThatOnceDid) {
  auto const input = Tunnel::Decap::configInputFactory("input");
  auto const copy = Tunnel::Decap::configInputFactory("input");
  Testing::Link link;
  link.here->publish(input);
  link.there->subscribe(copy);
  link.drain();
  auto const churn = [&](int times) {
    for (int time = 0; time != times; ++time) {
      input->decapGroupIs("group");
      link.drain();
      input->decapGroupDel("group");
      link.drain();
    }
  };
  churn(100);
  std::size_t const held = allocations - releases;
  churn(2000);
  EXPECT_EQ(copy->decapGroupCount(), 0U);
  EXPECT_LE(allocations - releases, held);
}

}  // namespace
