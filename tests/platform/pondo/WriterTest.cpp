// A live writer beside other processes: one that damages its file, and a child that it forks.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Corruption.h>
#include <pondo/Layout.h>
#include <pondo/SizeClasses.h>
#include <pondo/Table.h>
#include <vessra/EntityManager.h>

#include "support/Checks.h"
#include "support/Tables.h"

namespace {

using Pondo::Table;
using Testing::Child;
using Testing::NumberKey;

namespace Layout = Pondo::Layout;

// Rows of up to a megabyte, so that a block of the largest class reaches far past the file's end.
Pondo::Format const largeRows{"Testing::LargeRow", 8, 1 << 20};

void write(Table& table, U64 number, U64 version) {
  table.write(NumberKey(number).key(), Testing::rowOf(number, version));
}

/// What another process's stray stores could leave: the slot of `number`'s key leads to `back`
/// bytes before the heap's end, where a head of `sizeClass` and the key's bytes now lie.
void pointAtHeapEnd(std::string const& path, U64 number, U64 back, U8 sizeClass) {
  int const fd = ::open(path.c_str(), O_RDWR);
  struct stat status {};
  ASSERT_EQ(::fstat(fd, &status), 0);
  auto const size = static_cast<std::size_t>(status.st_size);
  auto* const base =
      static_cast<std::byte*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ::close(fd);
  ASSERT_NE(base, MAP_FAILED);
  auto const& header = *reinterpret_cast<Layout::Header const*>(base);
  U64 const index = Layout::indexOffset(header.index);
  auto const& indexHead =
      *reinterpret_cast<Layout::IndexHead const*>(base + index + sizeof(Layout::BlockHead));
  auto* const slots =
      reinterpret_cast<U64*>(base + index + sizeof(Layout::BlockHead) + sizeof(Layout::IndexHead));
  NumberKey const key(number);
  U64 position = 0;
  while (position != indexHead.slots &&
         !(Layout::Slot::live(slots[position]) &&
           std::memcmp(base + Layout::Slot::blockOffset(slots[position]) + Layout::keyAt(),
                       key.bytes.data(),
                       key.bytes.size()) == 0)) {
    ++position;
  }
  ASSERT_NE(position, indexHead.slots) << "no slot of key " << number;

  U64 const block = header.heapEnd - back;
  ASSERT_LE(block + Layout::rowAt(8), size);
  Layout::BlockHead const head{1, 0, sizeClass, {}};
  std::memcpy(base + block, &head, sizeof head);
  std::memcpy(base + block + Layout::keyAt(), key.bytes.data(), key.bytes.size());
  slots[position] = Layout::Slot::make(key.hash, block);
  ::munmap(base, size);
}

// The slot leads into the heap's last bytes, where no whole block fits; whatever the writer does
// next with that key, or with another of its hash, takes the corruption road, and no signal ends
// it. Each case runs its rounds in a child, over tables of different sizes, so that the heap ends
// at different distances from the end of the file.
TEST(Damage, ASlotThatLeadsIntoTheHeapsEndMakesALiveWriterRaiseAndNeverCrash) {
  U8 const largest = static_cast<U8>(Pondo::SizeClasses(8, largeRows.maxRowSize).count() - 1);
  constexpr U64 damagedKey = 7;
  constexpr U64 absentKey = 6;  // of the damaged key's hash, which four keys share
  struct Case {
    char const* what;
    U64 back;
    U8 sizeClass;
    std::function<void(Table&)> change;
  };
  std::vector<Case> const cases{
      {"a block of the largest class, rewritten, then a row of the largest size",
       16,
       largest,
       [](Table& table) {
         write(table, damagedKey, 2);
         table.write(NumberKey(1000).key(), std::vector<std::byte>(largeRows.maxRowSize));
       }},
      {"a head across the heap's end, rewritten",
       8,
       0,
       [](Table& table) { write(table, damagedKey, 2); }},
      {"a block of the smallest class, removed",
       16,
       0,
       [](Table& table) { table.remove(NumberKey(damagedKey).key(), nullptr); }},
      {"a block of the largest class, removed",
       16,
       largest,
       [](Table& table) { table.remove(NumberKey(damagedKey).key(), nullptr); }},
      {"a block of the largest class, beside a new key of its hash",
       16,
       largest,
       [](Table& table) { write(table, absentKey, 1); }},
  };
  constexpr int rounds = 60;
  for (Case const& each : cases) {
    Testing::TemporaryDirectory directory;
    std::string const path = directory / "table";
    Child child([&] {
      ::alarm(60);
      int unraised = 0;
      for (int round = 0; round != rounds; ++round) {
        std::unique_ptr<Table> table = Table::writer(path, largeRows, 16);
        for (U64 number = 0; number != 20 + static_cast<U64>(round) * 11; ++number) {
          if (number != absentKey) write(*table, number, 1);
        }
        pointAtHeapEnd(path, damagedKey, each.back, each.sizeClass);
        try {
          each.change(*table);
          ++unraised;
        } catch (Bravik::CorruptionDetectedException const&) {
        }
        table.reset();
        Table::cleanup(path);
      }
      return unraised;
    });
    EXPECT_EQ(child.wait(), 0) << each.what << ": rounds that did not raise, or 128 and a signal";
  }
}

/// A pipe whose ends close with it, so that a child that reads it ends when the test does.
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    out = ends[0];
    in = ends[1];
  }
  Pipe(Pipe const&) = delete;
  ~Pipe() {
    for (int const end : {out, in}) ::close(end);
  }
  /// Closes this process's copy of an end that only the other process uses.
  static void close(int& end) {
    ::close(end);
    end = -1;
  }

  int out = -1;
  int in = -1;
};

/// Until the manager's descriptor is readable, for at most ten seconds.
bool readable(Vessra::EntityManager const& manager, int milliseconds = 10'000) {
  pollfd wanted{manager.fileDescriptor(), POLLIN, 0};
  return ::poll(&wanted, 1, milliseconds) == 1;
}

// The writer forks a child that does not exec, and is killed; the child lives on with a copy of
// all that its parent had. The claim ended with the writer all the same: a successor mounts,
// readers hear that the file closed, and the child's copy of the table refuses to write.
TEST(Fork, AKilledWritersChildHoldsNoClaimAndCannotWrite) {
  Testing::TemporaryDirectory directory;
  auto const manager = Vessra::entityManagerFactory(directory / "tables");
  Testing::Follower follower;
  auto const reader = manager->mountReader("tunnels", Testing::rowFormat, follower);
  follower.table = reader.get();

  Pipe started;  // the child's pid
  Pipe go;       // the child may try to write
  Pipe outcome;  // what became of its write
  Child writer([&]() -> int {
    auto const table = Vessra::entityManagerFactory(manager->directory())
                           ->mountWriter("tunnels", Testing::rowFormat, 16);
    for (U64 number = 0; number != 10; ++number) write(*table, number, 1);
    pid_t const forked = ::fork();
    if (forked == 0) {
      ::alarm(60);
      char step = 0;
      char result = 'n';  // no answer
      if (::read(go.out, &step, 1) == 1) {
        try {
          write(*table, 20, 1);
          result = 'w';  // wrote
        } catch (Pondo::RoleException const&) {
          result = 'r';  // refused
        }
      }
      ::_exit(::write(outcome.in, &result, 1) == 1 ? 0 : 1);
    }
    if (::write(started.in, &forked, sizeof forked) != sizeof forked) return 1;
    for (;;) ::pause();
  });
  Pipe::close(started.in);
  Pipe::close(go.out);
  Pipe::close(outcome.in);
  pid_t forked = 0;
  ASSERT_EQ(::read(started.out, &forked, sizeof forked), sizeof forked);
  ASSERT_GT(forked, 0);
  // Asleep, so that only the file's closing makes the descriptor readable: quiet for longer than
  // a reader's look for more after it heard of changes.
  ASSERT_TRUE(Testing::waitUntil([&] {
    manager->dispatch();
    return follower.rows.size() == 10 && !readable(*manager, 50);
  }));

  writer.kill();
  writer.wait();
  EXPECT_TRUE(readable(*manager)) << "the readers heard nothing of the writer's end";
  ASSERT_EQ(::kill(forked, 0), 0) << "the child should still live";
  std::unique_ptr<Table> successor;
  EXPECT_NO_THROW(successor = manager->mountWriter("tunnels", Testing::rowFormat, 16));

  char result = 0;
  ASSERT_EQ(::write(go.in, "g", 1), 1);
  EXPECT_EQ(::read(outcome.out, &result, 1), 1);  // and it ends, as it does when `go` closes
  EXPECT_EQ(result, 'r');
  ASSERT_TRUE(successor);
  write(*successor, 30, 1);
  EXPECT_TRUE(Testing::waitUntil([&] {
    manager->dispatch();
    return follower.rows.size() == 11 && follower.rows.contains(30);
  }));
}

// A thread forks children, which wait until the test ends, while the writer is dropped and its
// table mounted again at once. A child must hold no copy of the claim by the time its fork
// returns in the parent: neither one forked as the writer goes, nor one that has yet to drop it.
TEST(Fork, AChildForkedAsAWriterGoesKeepsNoClaim) {
  Testing::TemporaryDirectory directory;
  auto const manager = Vessra::entityManagerFactory(directory / "tables");
  Pipe release;  // closed at the end, which lets the children go
  std::vector<std::unique_ptr<Child>> children;
  std::atomic<bool> forked{false};
  std::thread forker([&] {
    for (int child = 0; child != 300; ++child) {
      children.push_back(std::make_unique<Child>([&] {
        Pipe::close(release.in);
        pollfd closed{release.out, POLLIN, 0};
        return ::poll(&closed, 1, 60'000) == 1 ? 0 : 1;
      }));
    }
    forked = true;
  });
  int refused = 0;
  while (!forked) {
    try {
      manager->mountWriter("tunnels", Testing::rowFormat, 16).reset();
    } catch (Pondo::MountException const&) {
      ++refused;
    }
  }
  forker.join();
  Pipe::close(release.in);
  for (auto const& child : children) EXPECT_EQ(child->wait(), 0);
  EXPECT_EQ(refused, 0);
}

// A child's copy of its parent's writer holds none of the file, so it refuses to read as it refuses
// to write, where it could only report damage that is not there; the child may mount a reader.
TEST(Fork, AChildsCopyOfItsParentsWriterRefusesReadsAsWritesAndTheChildMayMountAReader) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  auto const table = Table::writer(path, Testing::rowFormat, 16);
  for (U64 number = 0; number != 100; ++number) write(*table, number, 1);
  struct Case {
    char const* operation;
    std::function<void()> use;
  };
  std::vector<Case> const cases{
      {"rows", [&] { table->rows(); }},
      {"lookup", [&] { Testing::versionIn(*table, 7); }},
      {"walk", [&] { Testing::walk(*table); }},
      {"write", [&] { write(*table, 7, 2); }},
      {"remove", [&] { table->remove(NumberKey(7).key(), nullptr); }},
  };
  EXPECT_EQ(Child([&] {
              int unrefused = 0;
              for (Case const& each : cases) {
                std::string const error = Testing::errorOf<Pondo::RoleException>(each.use);
                if (error.find("not by a child that it forked") == std::string::npos) {
                  std::fprintf(stderr, "%s: %s\n", each.operation, error.c_str());
                  ++unrefused;
                }
              }
              auto const reader = Table::reader(path, Testing::rowFormat);
              return unrefused +
                     (reader->rows() == 100 && Testing::versionIn(*reader, 7) == 1U ? 0 : 100);
            }).wait(),
            0);
  EXPECT_EQ(table->rows(), 100U);
  EXPECT_EQ(Testing::walk(*table).size(), 100U);
}

// A table in process memory is the process's own: a child's writes to its copy, which grow it and
// rebuild its index, leave the parent's rows as they were.
TEST(Fork, AChildsWritesToItsCopyOfALocalTableLeaveTheParentsAlone) {
  auto const table = Table::local(Testing::rowFormat, 16);
  std::map<U64, U64> rows;
  for (U64 number = 0; number != 100; ++number) {
    write(*table, number, 1);
    rows[number] = 1;
  }
  EXPECT_EQ(Child([&] {
              for (U64 number = 0; number != 5000; ++number) write(*table, number, 2);
              for (U64 number = 0; number != 50; ++number) {
                table->remove(NumberKey(number).key(), nullptr);
              }
              return 0;
            }).wait(),
            0);
  std::map<U64, U64> walked;
  for (Testing::RowOf const row : Testing::walk(*table)) walked[row.number] = row.version;
  EXPECT_EQ(walked, rows);
  write(*table, 100, 1);
  EXPECT_EQ(table->rows(), 101U);
}

}  // namespace
