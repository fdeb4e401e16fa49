// Tables mounted by their identifier, published by one process and observed by another.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <pondo/Layout.h>
#include <tunnel/fib/TunnelFib.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>

#include "support/Entries.h"
#include "support/Tables.h"

namespace {

using namespace Testing;

LdpTunnelTableEntry ldpEntry(U64 index, U32 vias) {
  LdpTunnelTableEntry entry(idOf(ldpTunnel, index));
  entry.tepIs(IpGenPrefix("192.0.2." + std::to_string(index % 250) + "/32"));
  for (U32 slot = 0; slot != vias; ++slot) entry.viaIs(slot, mplsVia(slot + 1));
  return entry;
}

/// A process's view of one directory: its manager and its mounter.
struct Process {
  explicit Process(std::string const& directory)
      : manager(Vessra::entityManagerFactory(directory)), mounter(ZavPondo::Mount(manager)) {}

  // A null result stands for a table of another type or for no table at all, since the cast maps
  // both to null.
  Zav::Ptr<LdpTunnelTable> writer() const {
    return boost::dynamic_pointer_cast<LdpTunnelTable>(mounter.mountWriter(ldpTunnelTable));
  }
  // A key shadow needs no writer to be there first: the early reader in the first test gets an
  // empty table.
  Zav::Ptr<LdpTunnelTable const> reader() const {
    return boost::dynamic_pointer_cast<LdpTunnelTable const>(
        mounter.mountKeyshadow(ldpTunnelTable));
  }

  /// Sleeps on the manager's descriptor and dispatches, until `holds()`.
  bool serveUntil(std::function<bool()> const& holds) const {
    // The limit of 100 ms on each sleep makes sure that holds() is asked again even if nothing
    // wakes the descriptor. dispatch() comes before holds(), because the watchers' rows change as
    // the manager dispatches.
    return waitUntil([&] {
      pollfd wake{manager->fileDescriptor(), POLLIN, 0};
      ::poll(&wake, 1, 100);
      manager->dispatch();
      return holds();
    });
  }

  // Has to stay ahead of mounter: members are initialised in the order of their declaration, and
  // mounter is built from this one.
  Zav::Ptr<Vessra::EntityManager> manager;
  TunnelTableMounter mounter;
};

/// What a reader hears: every key, and the entry that the table holds for it then.
struct Watcher : LdpTunnelTable::NotifieeConst {
  explicit Watcher(Zav::Ptr<LdpTunnelTable const> const& table) {
    // The table is set before registration, since onEntry() reads it through notifier().
    notifierIs(table);
    isRegisteredNotifieeIs(true);
  }
  void onEntry(TunnelId const& key) override {
    auto const table = notifier();
    // The call carries just the key, so the row is read as it is now. That gives the right end
    // state even if the row changed more than once since, and a key that is gone by now is erased.
    if (table->entryHas(key)) {
      rows.insert_or_assign(key.value(), table->entry(key));
    } else {
      rows.erase(key.value());
    }
    ++heard;
  }
  std::map<U64, LdpTunnelTableEntry> rows;
  int heard = 0;
};

// The first reader is mounted before the table has a writer and the second after that writer has
// exited. Both must end with the same 199 rows: 200 written, less index 7.
TEST(Mount, ReadersInAnyOrderHearEveryRowOfAWriterInAnotherProcess) {
  TemporaryDirectory directory;
  Process const early(directory.path());
  auto const first = early.reader();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->entryCount(), 0U);
  Watcher firstWatcher(first);

  // A separate process, which writes, deletes and exits before the parent dispatches. The rows
  // outlive it, and index 7 is already gone by then, so a size of 199 means that the reader has
  // caught up and is not a passing state.
  Child writer([&] {
    Process const process(directory.path());
    auto const table = process.writer();
    for (U64 index = 1; index <= 200; ++index) table->entryIs(ldpEntry(index, index % 4));
    table->entryDel(idOf(ldpTunnel, 7));
    return 0;
  });
  EXPECT_EQ(writer.wait(), 0);

  std::map<U64, LdpTunnelTableEntry> expected;
  for (U64 index = 1; index <= 200; ++index) {
    if (index != 7) expected.emplace(idOf(ldpTunnel, index).value(), ldpEntry(index, index % 4));
  }
  EXPECT_TRUE(early.serveUntil([&] { return firstWatcher.rows.size() == expected.size(); }));
  EXPECT_EQ(firstWatcher.rows, expected);

  Process const late(directory.path());
  auto const second = late.reader();
  Watcher secondWatcher(second);
  EXPECT_TRUE(late.serveUntil([&] { return secondWatcher.rows.size() == expected.size(); }));
  EXPECT_EQ(secondWatcher.rows, expected);
  EXPECT_EQ(second->entryCount(), expected.size());
}

// The kill gives the first writer no chance to unmount, so its claim on the table has to end with
// the process while its rows stay. The reader mounted at the start follows the change of writer
// without mounting again.
TEST(Mount, ANewWriterTakesOverTheRowsOfOneThatWasKilled) {
  TemporaryDirectory directory;
  Process const reading(directory.path());
  auto const table = reading.reader();
  Watcher watcher(table);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  Child killed([&] {
    Process const process(directory.path());
    auto const writer = process.writer();
    for (U64 index = 1; index <= 50; ++index) writer->entryIs(ldpEntry(index, 2));
    // The byte goes out after the fiftieth row, so the parent cannot kill the child halfway
    // through. pause() then keeps the table mounted until the signal arrives.
    char const done = 1;
    if (::write(ready[1], &done, 1) != 1) return 1;
    ::pause();
    return 0;
  });
  ::close(ready[1]);  // so that a child that dies before it is ready ends the read
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  killed.kill();
  killed.wait();

  Process const restarted(directory.path());
  auto const writer = restarted.writer();
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->entryCount(), 50U);
  writer->entryDel(idOf(ldpTunnel, 3));
  EXPECT_TRUE(reading.serveUntil([&] { return watcher.rows.size() == 49; }));
  EXPECT_EQ(watcher.rows.count(idOf(ldpTunnel, 3).value()), 0U);
  ::close(ready[0]);
}

// The two views have managers of their own inside one process, so the rule of a single writer has
// to hold between managers too.
TEST(Mount, HasOneWriterAndReadersThatCannotWrite) {
  TemporaryDirectory directory;
  Process const one(directory.path());
  Process const other(directory.path());
  auto const writer = one.writer();
  EXPECT_THROW(other.writer(), Pondo::MountException);

  // The const is cast away to reach entryIs() at all; the refusal then comes at run time from the
  // role of the mount.
  auto const reader = boost::const_pointer_cast<LdpTunnelTable>(other.reader());
  EXPECT_THROW(reader->entryIs(ldpEntry(1, 1)), Pondo::RoleException);
  EXPECT_THROW(other.mounter.cleanup(ldpTunnelTable), Pondo::MountException);

  // The pointer in writer is still alive here, so it is the unmount that frees the place for
  // another writer.
  one.mounter.unmount(ldpTunnelTable);
  EXPECT_NE(other.writer(), nullptr);
}

// A writer mounted in a function whose manager is then dropped, and a manager that the allocator
// makes at the dropped one's address: unmounting through the new one leaves that writer mounted.
TEST(Mount, AManagerMadeWhereADroppedOneWasUnmountsNoneOfItsTables) {
  TemporaryDirectory directory;
  // Kept as a bare address to compare with, and never dereferenced.
  void const* dropped = nullptr;
  auto const writer = [&] {
    Process const one(directory.path());
    dropped = one.manager.get();
    return one.writer();
  }();
  // Earlier attempts are kept alive so that the allocator cannot hand out their addresses again
  // and has to try others, until one matches or 64 have been made.
  std::vector<std::unique_ptr<Process>> made;
  while (made.size() != 64 && (made.empty() || made.back()->manager.get() != dropped)) {
    made.push_back(std::make_unique<Process>(directory.path()));
  }
  if (made.back()->manager.get() != dropped) GTEST_SKIP() << "no manager took the dropped address";
  Process const& other = *made.back();

  other.mounter.unmount(ldpTunnelTable);
  // Refused because the first writer still holds the table, which the lines below confirm by
  // writing a row through it that a reader then hears of.
  EXPECT_THROW(other.writer(), Pondo::MountException);
  writer->entryIs(ldpEntry(1, 1));
  auto const reader = other.reader();
  Watcher const watcher(reader);
  EXPECT_TRUE(other.serveUntil([&] { return watcher.rows.size() == 1; }));
}

TEST(Mount, CleanupRemovesTheTableAndItsReadersHearItsRowsGo) {
  TemporaryDirectory directory;
  Process const writing(directory.path());
  Process const reading(directory.path());
  auto const writer = writing.writer();
  writer->entryIs(ldpEntry(1, 1));
  writer->entryIs(ldpEntry(2, 1));
  auto const reader = reading.reader();
  Watcher watcher(reader);
  EXPECT_TRUE(reading.serveUntil([&] { return watcher.rows.size() == 2; }));

  // Unmounted first, because cleanup() is refused while a writer holds the table.
  writing.mounter.unmount(ldpTunnelTable);
  writing.mounter.cleanup(ldpTunnelTable);
  EXPECT_TRUE(reading.serveUntil([&] { return watcher.rows.empty(); }));

  auto const next = writing.writer();
  // The table made in the old one's place starts empty, and the existing reader follows it without
  // mounting again.
  EXPECT_EQ(next->entryCount(), 0U);
  next->entryIs(ldpEntry(3, 1));
  EXPECT_TRUE(reading.serveUntil([&] { return watcher.rows.size() == 1; }));
}

TEST(Mount, RefusesPathsThatLeaveItsDirectory) {
  TemporaryDirectory directory;
  Process const process(directory.path());
  std::filesystem::create_directories(directory / "elsewhere");
  std::filesystem::create_directories(directory / "tunnel");
  // The LDP table's own path, tunnel/table/ldp, now runs through a link to elsewhere. A mount that
  // followed the link would create files there, which the check for an empty directory would
  // notice.
  std::filesystem::create_directory_symlink(directory / "elsewhere", directory / "tunnel/table");

  ZavPondo::MountInfo const writer(ZavPondo::writer);
  std::string const type = "Tunnel::TunnelTable::LdpTunnelTable";
  // An absolute path, a parent step, an empty component, a dot component, a trailing slash and the
  // empty path.
  for (std::string const path :
       {"/tmp/ldp", "tunnel/../ldp", "tunnel//ldp", "./ldp", "tunnel/table/", ""}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(process.mounter.pondoMounter().doMount(path, type, writer), Pondo::MountException);
    EXPECT_THROW(process.mounter.pondoMounter().cleanup(path), Pondo::MountException);
  }
  EXPECT_THROW(process.mounter.mountWriter(ldpTunnelTable), Pondo::MountException);  // a link
  // Unlike the mount, this returns without an error.
  process.mounter.cleanup(ldpTunnelTable);
  EXPECT_THROW(process.mounter.mountWriter(TunnelTableIdentifier{14}), Pondo::MountException);
  EXPECT_THROW(process.mounter.cleanup(TunnelTableIdentifier{14}), Pondo::MountException);
  EXPECT_TRUE(std::filesystem::is_empty(directory / "elsewhere"));
  EXPECT_THROW(process.mounter.pondoMounter().doMount("rib",
                                                      "Tunnel::TunnelTable::TunnelRib",
                                                      ZavPondo::MountInfo(ZavPondo::reader)),
               Pondo::MountException);
}

TEST(Mount, MakesNothingUntilItMountsAndThenNothingWritableByOthers) {
  TemporaryDirectory directory;
  std::string const root = directory / "root";
  ZavPondo::Mount const mount = Zav::strepToValue<ZavPondo::Mount>(root);
  EXPECT_EQ(Zav::valueToStrep(mount), root);
  EXPECT_FALSE(std::filesystem::exists(root));

  // With a mask of 0 the modes on disk are those that the mount asks for, so the check does not
  // depend on the mask of whoever runs the test. The mask belongs to the whole process and is
  // therefore put back before an assertion can return.
  mode_t const umask = ::umask(0);
  auto const rib = mount.doMount("ribs/system",
                                 "Tunnel::TunnelTable::TunnelRib",
                                 ZavPondo::MountInfo(ZavPondo::writer));
  ::umask(umask);
  ASSERT_NE(rib, nullptr);
  for (auto const& each : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_EQ(std::filesystem::status(each).permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none)
        << each.path();
  }
}

TEST(Mount, ServesTheRibAndTheFibAtPathsOfTheCallersChoice) {
  TemporaryDirectory directory;
  Process const writing(directory.path());
  Process const reading(directory.path());
  ZavPondo::MountInfo const writer(ZavPondo::writer);
  ZavPondo::MountInfo const reader(ZavPondo::keyShadow);
  auto const pondo = writing.mounter.pondoMounter();

  auto const fib = boost::dynamic_pointer_cast<Tunnel::TunnelFib::TunnelFib>(
      pondo.doMount("fib", "Tunnel::TunnelFib::TunnelFib", writer));
  ASSERT_NE(fib, nullptr);
  Tunnel::TunnelFib::GreEncap const encap(EncapId(greEncap, 9), tunnelInfo<GreTunnelInfo>());
  fib->greEncapIs(encap);
  auto const copy = boost::dynamic_pointer_cast<Tunnel::TunnelFib::TunnelFib>(
      reading.mounter.pondoMounter().doMount("fib", "Tunnel::TunnelFib::TunnelFib", reader));
  EXPECT_EQ(copy->greEncap(encap.key()), encap);
  EXPECT_EQ(copy->entryCount(), 0U);

  // An unknown type name gives a null pointer, whereas a bad path raises.
  EXPECT_EQ(pondo.doMount("nowhere", "Tunnel::TunnelTable::NoSuchTable", writer), nullptr);
  EXPECT_EQ(pondo.doMount("map", "Tunnel::TunnelTable::TunnelRibNameIdMap", writer), nullptr);
}

TEST(Mount, TakesTheMountTypeByItsNumberAndRefusesEveryOtherNumber) {
  struct Case {
    ZavPondo::MountInfo info;
    ZavPondo::ZavPondoType type;
  };
  Case const cases[] = {{ZavPondo::MountInfo(0), ZavPondo::writer},
                        {ZavPondo::MountInfo(1), ZavPondo::shadow},
                        {ZavPondo::MountInfo(2U), ZavPondo::reader},
                        {ZavPondo::MountInfo(3L), ZavPondo::keyShadow}};
  for (Case const& each : cases) EXPECT_EQ(each.info.type(), each.type);
  // 2 to the 32nd and its negative would become 0, the number of the writer, if cut to 32 bits,
  // and the largest U64 turns into -1 as a signed number. The full value therefore has to be
  // checked before it is narrowed.
  for (long long const number : {4LL, -1LL, 0x100000000LL, -0x100000000LL}) {
    SCOPED_TRACE(number);
    EXPECT_THROW(ZavPondo::MountInfo{number}, Zav::RangeException);
  }
  EXPECT_THROW(ZavPondo::MountInfo{~U64{0}}, Zav::RangeException);
  EXPECT_THROW(ZavPondo::MountInfo("type 4"), Zav::RangeException);

  // A tunnel RIB has no catalogue path: its process mounts it by the numbers.
  TemporaryDirectory directory;
  Process const writing(directory.path());
  Process const reading(directory.path());
  auto const rib = boost::dynamic_pointer_cast<TunnelRib>(
      writing.mounter.pondoMounter().doMount("ribs/system",
                                             "Tunnel::TunnelTable::TunnelRib",
                                             ZavPondo::MountInfo(0)));
  ASSERT_NE(rib, nullptr);
  TunnelRibEntry entry(Tivor::IpGenPrefix("192.0.2.0/24"));
  rib->entryIs(entry);
  auto const copy = boost::dynamic_pointer_cast<TunnelRib const>(
      reading.mounter.pondoMounter().doMount("ribs/system",
                                             "Tunnel::TunnelTable::TunnelRib",
                                             ZavPondo::MountInfo(3)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->entry(entry.tep()), entry);
}

}  // namespace

namespace {

TEST(Mount, RefusesAFileOfAnotherRowType) {
  TemporaryDirectory directory;
  Process const process(directory.path());
  // Held so that the file exists with LDP rows; its path is then asked for as a table of another
  // entry type.
  auto const writer = process.writer();
  ZavPondo::MountInfo const keyShadow(ZavPondo::keyShadow);
  EXPECT_THROW(process.mounter.pondoMounter().doMount("tunnel/table/ldp",
                                                      "Tunnel::TunnelTable::SrTunnelTable",
                                                      keyShadow),
               Pondo::MountException);
}

void writeDamagedRow(std::string const& directory) {
  writeDamagedLdpRow(directory + "/tunnel/table/ldp/entry");
}

TEST(Mount, DamagedRowsTakeTheCorruptionRoadWithEitherOutcome) {
  TemporaryDirectory directory;
  std::filesystem::create_directories(directory / "tunnel/table/ldp");
  writeDamagedRow(directory.path());
  Process const process(directory.path());

  auto const raising = boost::const_pointer_cast<LdpTunnelTable>(process.reader());
  EXPECT_THROW(raising->entry(idOf(ldpTunnel, 5)), Bravik::CorruptionDetectedException);

  // With the other outcome chosen, the same lookup gives an empty entry, and the table counts no
  // rows afterwards.
  auto const detaching = boost::const_pointer_cast<LdpTunnelTable>(process.reader());
  detaching->entryOnCorruptionIs(ZavPondo::OnCorruption::detach);
  EXPECT_TRUE(!detaching->entry(idOf(ldpTunnel, 5)));
  EXPECT_EQ(detaching->entryCount(), 0U);

  auto const writer = process.writer();
  writer->entryOnCorruptionIs(ZavPondo::OnCorruption::detach);
  // A deletion cannot carry on after the detach, so it asserts where a lookup would answer with
  // nothing.
  EXPECT_EQ(errorOf<Bravik::AssertException>([&] { writer->entryDel(idOf(ldpTunnel, 5)); }),
            "PondoMap::safeRemove() in no man's land");
}

/// Points every row that the index of a table file holds outside the file, as damage would.
void misplaceEveryRow(std::string const& path) {
  namespace Layout = Pondo::Layout;
  int const fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  auto const read = [&](U64 offset) {
    U64 word = 0;
    EXPECT_EQ(::pread(fd, &word, sizeof word, static_cast<off_t>(offset)), 8);
    return word;
  };
  // The header leads to the index block; behind its block head come the index head, which holds
  // the number of slots, and then the slots, eight bytes each. Slot 3, for example, starts 24
  // bytes past the index head.
  U64 const index = Layout::indexOffset(read(offsetof(Layout::Header, index)));
  U64 const head = index + sizeof(Layout::BlockHead);
  U64 const slots = read(head + offsetof(Layout::IndexHead, slots));
  for (U64 position = 0; position != slots; ++position) {
    U64 const at = head + sizeof(Layout::IndexHead) + position * sizeof(U64);
    U64 const slot = read(at);
    if (!Layout::Slot::live(slot)) continue;
    // The hash is carried over, so that a search still matches this slot and follows it. The new
    // offset, 8 bytes short of the largest file size, lies beyond the end of this small file.
    U64 const misplaced = Layout::Slot::make(Layout::Slot::hash(slot), Layout::maxFileBytes - 8);
    EXPECT_EQ(::pwrite(fd, &misplaced, sizeof misplaced, static_cast<off_t>(at)), 8);
  }
  ::close(fd);
}

TEST(Mount, ACommitThatMeetsDamageFailsInItsOwnName) {
  TemporaryDirectory directory;
  Process const process(directory.path());
  auto const writer = process.writer();
  writer->entryIs(ldpEntry(5, 1));
  // Damages the file under a writer that stays mounted, after the row is in and before its
  // replacement is prepared.
  misplaceEveryRow(directory.path() + "/tunnel/table/ldp/entry");

  writer->entryOnCorruptionIs(ZavPondo::OnCorruption::detach);
  // Preparing the row must not raise, as it happens outside errorOf(); the damage is met by the
  // commit.
  LdpTunnelTableEntry const& prepared = writer->entryDirectWrite(idOf(ldpTunnel, 5));
  EXPECT_EQ(errorOf<Bravik::AssertException>([&] { writer->entryCommit(&prepared); }),
            "PondoMap::directCommit() in no man's land");
}

}  // namespace

namespace {

/// What a forwarding agent keeps of a table: each entry that it hears of, and all of them again
/// when it hears that the whole collection changed.
struct Mirror : Watcher {
  using Watcher::Watcher;
  void onEntryzavImmediate() override {
    // Starts from nothing, so that rows which the table no longer has disappear; refilling without
    // this would keep them.
    rows.clear();
    for (auto entry = notifier()->entryIteratorConst(); entry; ++entry) {
      rows.emplace(entry.key().value(), *entry);
    }
  }
};

std::map<U64, LdpTunnelTableEntry> rowsOf(LdpTunnelTable const& table) {
  std::map<U64, LdpTunnelTableEntry> rows;
  for (auto entry = table.entryIteratorConst(); entry; ++entry) {
    rows.emplace(entry.key().value(), *entry);
  }
  return rows;
}

TEST(Mount, AMirrorOfAReaderEndsEqualToItWhenItsTableIsEmptiedWhole) {
  struct Case {
    char const* what;
    // Gets both processes and the directory, and uses what its way of emptying the table needs.
    std::function<void(Process const& writing, Process const& reading, std::string const&)> empty;
  };
  for (Case const &each : std::vector<Case>{
           {"the reader unmounts",
            [](Process const&, Process const&reading, std::string const&) {
              reading.mounter.unmount(ldpTunnelTable);
            }},
           {"the writer unmounts and cleans up",
            [](Process const&writing, Process const&, std::string const&) {
              writing.mounter.unmount(ldpTunnelTable);
              writing.mounter.cleanup(ldpTunnelTable);
            }},
           {"a damaged row detaches the reader",
            [](Process const&writing, Process const&, std::string const&directory) {
              writing.mounter.unmount(ldpTunnelTable);
              writeDamagedRow(directory);
            }},
       }) {
    SCOPED_TRACE(each.what);
    TemporaryDirectory directory;
    Process const writing(directory.path());
    Process const reading(directory.path());
    auto const writer = writing.writer();
    for (U64 index = 1; index <= 10; ++index) writer->entryIs(ldpEntry(index, 1));
    auto const reader = reading.reader();
    // The damage case depends on this, as the default outcome would raise out of the reader
    // instead of detaching it.
    boost::const_pointer_cast<LdpTunnelTable>(reader)->entryOnCorruptionIs(
        ZavPondo::OnCorruption::detach);
    Mirror mirror(reader);
    ASSERT_TRUE(reading.serveUntil([&] { return mirror.rows.size() == 10; }));

    each.empty(writing, reading, directory.path());
    // Equality says that the mirror and the reader agree; the count after it says that they agree
    // on being empty.
    EXPECT_TRUE(reading.serveUntil([&] { return mirror.rows == rowsOf(*reader); }));
    EXPECT_EQ(reader->entryCount(), 0U);
  }
}

}  // namespace
