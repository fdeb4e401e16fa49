#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Corruption.h>
#include <pondo/Layout.h>
#include <vessra/EntityManager.h>

#include "support/Checks.h"
#include "support/Tables.h"

namespace {

using Testing::Child;
using Testing::NumberKey;
using Testing::rowFormat;
using Vessra::EntityManager;

void write(Pondo::Table& table, U64 number, U64 version) {
  table.write(NumberKey(number).key(), Testing::rowOf(number, version));
}

/// Sleeps on the manager's descriptor and dispatches until `done()`; false if it slept for ten
/// seconds, which only a lost wake-up takes.
bool settle(EntityManager& manager, std::function<bool()> const& done) {
  while (!done()) {
    pollfd readable{manager.fileDescriptor(), POLLIN, 0};
    if (::poll(&readable, 1, 10'000) != 1) return false;
    manager.dispatch();
  }
  return true;
}

/// Dispatches until `done()`, counting the errors that the dispatches raise on the way; false once
/// a hundred dispatches have raised.
bool settleThroughErrors(EntityManager& manager, std::function<bool()> const& done, int& errors) {
  while (!done()) {
    pollfd readable{manager.fileDescriptor(), POLLIN, 0};
    if (::poll(&readable, 1, 10'000) != 1) return false;
    try {
      manager.dispatch();
    } catch (std::exception const&) {
      if (++errors == 100) return false;
    }
  }
  return true;
}

// While set, watches of files fail as they do once the user's inotify watches have run out.
std::atomic<bool> watchesRunOut{false};

}  // namespace

extern "C" int inotify_add_watch(int fd, char const* path, uint32_t mask) noexcept {
  if (watchesRunOut && (mask & IN_ONLYDIR) == 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_inotify_add_watch, fd, path, mask));
}

namespace {

/// Dispatches until the manager's descriptor stays quiet for longer than a reader looks for more
/// after it heard of changes, so that its readers sleep; false after ten seconds.
bool asleep(EntityManager& manager) {
  return Testing::waitUntil(
      [&] {
        pollfd readable{manager.fileDescriptor(), POLLIN, 0};
        if (::poll(&readable, 1, 50) == 0) return true;
        manager.dispatch();
        return false;
      },
      10);
}

class Manager : public testing::Test {
 public:
  /// A reader mounted through the manager, with a follower that looks up what it is told.
  struct Mounted {
    Testing::Follower follower;
    std::unique_ptr<Pondo::Table> table;
  };

  std::unique_ptr<Mounted> mountReader(std::string const& path) {
    auto mounted = std::make_unique<Mounted>();
    mounted->table = manager_->mountReader(path, rowFormat, mounted->follower);
    mounted->follower.table = mounted->table.get();
    return mounted;
  }

  std::map<U64, U64> rowsOf(Pondo::Table const& table) {
    std::map<U64, U64> rows;
    for (Testing::RowOf const row : Testing::walk(table)) rows[row.number] = row.version;
    return rows;
  }

  Testing::TemporaryDirectory directory_;
  Zav::Ptr<EntityManager> manager_ = Vessra::entityManagerFactory(directory_ / "tables");
};

TEST_F(Manager, RefusesPathsThatAreAbsoluteHaveEmptyOrDotPartsOrPassALink) {
  std::filesystem::create_directories(directory_ / "tables/real");
  std::filesystem::create_directory_symlink(directory_ / "tables/real", directory_ / "tables/link");
  std::filesystem::create_symlink(directory_ / "elsewhere", directory_ / "tables/real/pointer");
  std::ofstream(directory_ / "tables/plain");

  for (std::string const path : {"",
                                 "/abs",
                                 "a//b",
                                 "./a",
                                 "a/./b",
                                 "a/../b",
                                 "..",
                                 "a/",
                                 "link/table",
                                 "plain/table",
                                 "real/pointer"}) {
    for (auto const& mount : std::vector<std::function<void()>>{
             [&] { manager_->mountWriter(path, rowFormat, 16); },
             [&] {
               manager_->mountReader(path, rowFormat, *std::make_unique<Testing::Follower>());
             },
             [&] { manager_->cleanup(path); }}) {
      EXPECT_PRED_FORMAT2(testing::IsSubstring,
                          "not a table's path",
                          Testing::errorOf<Pondo::MountException>(mount))
          << '"' << path << '"';
    }
  }
  EXPECT_FALSE(std::filesystem::exists(directory_ / "elsewhere"));
}

TEST_F(Manager, MakesNothingBeforeAMountAndThenWhatOthersCannotWrite) {
  EXPECT_FALSE(std::filesystem::exists(manager_->directory()));
  mode_t const umask = ::umask(0);
  auto const writer = manager_->mountWriter("vrf/red/tunnels", rowFormat, 16);
  ::umask(umask);
  auto const mode = [&](std::string const& path) {
    struct stat status {};
    ::stat((directory_ / path).c_str(), &status);
    return status.st_mode & 07777;
  };
  EXPECT_EQ(mode("tables"), 0775U);
  EXPECT_EQ(mode("tables/vrf/red"), 0775U);
  EXPECT_EQ(mode("tables/vrf/red/tunnels"), 0664U);
}

// Two users set up a writer and a follower, as a new user would, and one of them may not make what
// it needs: a directory on the table's way, the manager's own directory, or the table's file in a
// directory that the other made without the group's write. Each says the whole path and what gives
// it access.
TEST_F(Manager, APermissionErrorNamesTheWholePathAndSaysWhatGivesAccess) {
  ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
  for (char const* made : {"tables/blue/ldp", "locked"}) {
    std::filesystem::create_directories(directory_ / made);
  }
  for (char const* made : {"tables", "tables/blue", "tables/blue/ldp", "locked"}) {
    ASSERT_EQ(::chmod((directory_ / made).c_str(), 0755), 0);  // as a umask of 022 makes them
  }
  struct Case {
    char const* what;
    std::string path;  // the one that could not be made
    std::function<void()> mount;
  };
  std::vector<Case> const cases{
      {"a follower's directory on the way",
       directory_ / "tables/red",
       [&] {
         Vessra::entityManagerFactory(manager_->directory())
             ->mountReader("red/ldp/entry", rowFormat, *std::make_unique<Testing::Follower>());
       }},
      {"a manager's directory",
       directory_ / "locked/tables",
       [&] {
         Vessra::entityManagerFactory(directory_ / "locked/tables")
             ->mountWriter("ldp/entry", rowFormat, 16);
       }},
      {"a writer's file",
       directory_ / "tables/blue/ldp/entry",
       [&] {
         Vessra::entityManagerFactory(manager_->directory())
             ->mountWriter("blue/ldp/entry", rowFormat, 16);
       }},
  };
  for (Case const& each : cases) {
    std::optional<std::string> const error = Testing::asUnprivileged(
        [&] { return Testing::errorOf<Pondo::MountException>(each.mount); });
    if (!error) GTEST_SKIP() << "runs as root, and cannot become the user nobody";
    for (std::string const& says : {"making " + each.path + ": Permission denied: ",
                                    std::string("in the directory's group"),
                                    std::string("umask such as 002")}) {
      EXPECT_PRED_FORMAT2(testing::IsSubstring, says, *error) << each.what;
    }
  }
}

/// Whether some reader of the table at `path` has asked its writer to ring the doorbell.
class Doorbell {
 public:
  explicit Doorbell(std::string const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* const page = ::mmap(nullptr, Pondo::Layout::headerBytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (page != MAP_FAILED) header_ = static_cast<Pondo::Layout::Header const*>(page);
  }
  Doorbell(Doorbell const&) = delete;
  ~Doorbell() {
    if (header_ != nullptr)
      ::munmap(const_cast<Pondo::Layout::Header*>(header_), Pondo::Layout::headerBytes);
  }

  bool wanted() const {
    return header_ != nullptr &&
           Pondo::Layout::word(header_->sleepers).load(std::memory_order_seq_cst) != 0;
  }

 private:
  Pondo::Layout::Header const* header_ = nullptr;
};

/// The system calls that wrote, of this process so far: the doorbell's rings, for a writer.
U64 writeCalls() {
  std::ifstream io("/proc/self/io");
  for (std::string field; io >> field;) {
    U64 value = 0;
    io >> value;
    if (field == "syscw:") return value;
  }
  return 0;
}

// The writer changes a row at once, while the reader still looks for more by the clock; once the
// reader has asked to be rung, so that the doorbell must wake it; or at a moment in between,
// close to the reader's going to sleep. Each change must reach the reader.
TEST_F(Manager, AReaderAsleepOnTheDescriptorIsWokenByEachChangeOfAnotherProcess) {
  auto const reader = mountReader("tunnels");
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  Child writer([&] {
    ::close(go[1]);
    auto const table =
        Vessra::entityManagerFactory(manager_->directory())->mountWriter("tunnels", rowFormat, 16);
    Doorbell const doorbell(table->path());
    std::mt19937 random(7);
    char when = 0;
    for (U64 number = 0; ::read(go[0], &when, 1) == 1; ++number) {
      if (when == 'r') {
        if (!Testing::waitUntil([&] { return doorbell.wanted(); }, 10)) return 1;
      } else if (when == 'l') {
        for (U64 spin = random() % 200'000; spin != 0 && !doorbell.wanted(); --spin) {
        }
      }
      write(*table, number, 1);
    }
    return 0;
  });
  for (U64 number = 0; number != 300; ++number) {
    ASSERT_EQ(::write(go[1], &"nrl"[number % 3], 1), 1);
    ASSERT_TRUE(settle(*manager_, [&] { return reader->follower.rows.contains(number); }))
        << "no wake-up for row " << number;
  }
  ::close(go[1]);
  EXPECT_EQ(writer.wait(), 0);
}

// Several readers follow a burst and then a silence. The burst's changes come faster than a
// reader looks but slower than it reads, so that a reader that asked to be rung whenever it had
// caught up would have the writer ring at nearly every change, a system call that wakes all of
// them. Here the burst rings a few times at most; each reader ends up with every row and then
// sleeps; and a lone change after the silence rings once and wakes them all.
TEST_F(Manager, ABurstFollowedBySilenceRingsAFewTimesAndLeavesEveryReaderToldAndAsleep) {
  constexpr U64 rows = 500;
  constexpr U64 changes = 4000;
  std::vector<Zav::Ptr<EntityManager>> managers;
  std::vector<std::unique_ptr<Mounted>> readers;
  for (int reader = 0; reader != 4; ++reader) {
    managers.push_back(Vessra::entityManagerFactory(manager_->directory()));
    auto mounted = std::make_unique<Mounted>();
    mounted->table = managers.back()->mountReader("tunnels", rowFormat, mounted->follower);
    mounted->follower.table = mounted->table.get();
    readers.push_back(std::move(mounted));
  }
  int go[2];
  int rang[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe2(rang, O_NONBLOCK), 0);

  // Dispatches each manager whose descriptor is readable, and waits for one or for `also` for at
  // most `wait` milliseconds, until `done()`; false if that wait passed with nothing ready.
  auto const serve = [&](int wait, std::function<bool()> const& done) {
    for (int dispatches = 0; !done(); ++dispatches) {
      std::vector<pollfd> ready{{rang[0], POLLIN, 0}};
      for (auto const& manager : managers) ready.push_back({manager->fileDescriptor(), POLLIN, 0});
      if (::poll(ready.data(), ready.size(), wait) <= 0) return false;
      for (std::size_t at = 1; at != ready.size(); ++at) {
        if ((ready[at].revents & POLLIN) != 0) managers[at - 1]->dispatch();
      }
    }
    return true;
  };
  auto const everyReaderHas = [&](std::map<U64, U64> const& expected) {
    return std::ranges::all_of(readers, [&](auto const& mounted) {
      return mounted->follower.rows == expected;
    });
  };
  // Asleep: no descriptor turns readable for a while, after the few looks that find nothing new.
  auto const asleep = [&] {
    int looks = 0;
    return !serve(200, [&] { return ++looks > 50; });
  };

  Child writer([&] {
    ::close(go[1]);
    ::close(rang[0]);
    auto const table =
        Vessra::entityManagerFactory(manager_->directory())->mountWriter("tunnels", rowFormat, 16);
    for (U64 number = 0; number != rows; ++number) write(*table, number, 0);
    char step = 0;
    for (U64 version = 1; ::read(go[0], &step, 1) == 1; ++version) {
      U64 const before = writeCalls();
      for (U64 change = 0; step == 'b' && change != changes; ++change) {
        auto const next = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        write(*table, change % rows, version);
        while (std::chrono::steady_clock::now() < next) {
        }
      }
      write(*table, rows, version);
      U64 const calls = writeCalls() - before;
      if (::write(rang[1], &calls, sizeof calls) != sizeof calls) return 1;
    }
    return 0;
  });
  ::close(go[0]);
  ::close(rang[1]);

  std::map<U64, U64> expected;
  for (U64 number = 0; number != rows; ++number) expected[number] = 0;
  ASSERT_TRUE(serve(10'000, [&] { return everyReaderHas(expected); }));
  for (auto const& [step, version] : {std::pair{'b', U64{1}}, {'l', 2}, {'b', 3}, {'l', 4}}) {
    ASSERT_TRUE(asleep()) << "version " << version;
    ASSERT_EQ(::write(go[1], &step, 1), 1);
    if (step == 'b') {
      for (U64 number = 0; number != rows; ++number) expected[number] = version;
    }
    expected[rows] = version;
    std::optional<U64> calls;
    ASSERT_TRUE(serve(10'000,
                      [&] {
                        U64 reported = 0;
                        if (!calls &&
                            ::read(rang[0], &reported, sizeof reported) == sizeof reported)
                          calls = reported;
                        return calls && everyReaderHas(expected);
                      }))
        << "version " << version;
    if (step == 'b') {
      EXPECT_LT(*calls, changes / 50) << "version " << version;
    } else {
      EXPECT_EQ(*calls, 1U) << "version " << version;
    }
  }
  ::close(go[1]);
  EXPECT_EQ(writer.wait(), 0);
}

// A writer that changes a row now and then does not outrun a reader: one that mounts into a large
// table meanwhile reads it in whole polls, rather than in the few keys a poll of an outrun reader.
TEST_F(Manager, AReaderMountedIntoATrickleReadsTheTableInWholePolls) {
  constexpr U64 rows = 20'000;
  auto const writer = manager_->mountWriter("tunnels", rowFormat, rows);
  for (U64 number = 0; number != rows; ++number) write(*writer, number, 0);
  auto const reader = mountReader("tunnels");
  int dispatches = 0;
  ASSERT_TRUE(settle(*manager_, [&] {
    write(*writer, rows + dispatches, 0);  // a change between every two dispatches
    ++dispatches;
    return reader->follower.rows.size() >= rows;
  }));
  EXPECT_LE(dispatches, 2 * rows / 256);
}

TEST_F(Manager, ReadersFollowADeadWriterItsSuccessorACleanupAndAFreshStart) {
  auto const early = mountReader("tunnels");  // before there is a file
  auto const run = [&](U64 first, U64 count) {
    return Child([=, this] {
      auto const table = Vessra::entityManagerFactory(manager_->directory())
                             ->mountWriter("tunnels", rowFormat, 16);
      for (U64 number = first; number != first + count; ++number) write(*table, number, first);
      return 0;
    });
  };
  auto const hasRows = [&](Mounted const& mounted, std::map<U64, U64> const& rows) {
    return settle(*manager_, [&] { return mounted.follower.rows == rows; });
  };

  Child dying([&]() -> int {
    auto const table =
        Vessra::entityManagerFactory(manager_->directory())->mountWriter("tunnels", rowFormat, 16);
    for (U64 number = 0;; ++number) write(*table, number % 500, number);
  });
  ASSERT_TRUE(settle(*manager_, [&] { return early->follower.rows.size() == 500; }));
  dying.kill();
  dying.wait();
  std::map<U64, U64> rows = rowsOf(*early->table);
  EXPECT_TRUE(hasRows(*early, rows));

  EXPECT_EQ(run(1000, 100).wait(), 0);  // takes the file over
  for (U64 number = 1000; number != 1100; ++number) rows[number] = 1000;
  auto const late = mountReader("tunnels");
  EXPECT_TRUE(hasRows(*early, rows));
  EXPECT_TRUE(hasRows(*late, rows));

  manager_->cleanup("tunnels");
  EXPECT_TRUE(hasRows(*early, {}));
  EXPECT_TRUE(hasRows(*late, {}));

  EXPECT_EQ(run(7, 3).wait(), 0);  // afresh
  EXPECT_TRUE(hasRows(*early, {{7, 7}, {8, 7}, {9, 7}}));
  EXPECT_TRUE(hasRows(*late, {{7, 7}, {8, 7}, {9, 7}}));
}

// A reader never sleeps without a watch of its file: one that cannot watch the file that is there
// is refused, and one that cannot watch the file that a writer makes later raises at dispatch
// until it can, and then hears of changes while it sleeps.
TEST_F(Manager, AReaderThatCannotWatchItsFileFailsAndNeverSleepsUnwatched) {
  auto const early = mountReader("tunnels");  // before there is a file
  watchesRunOut = true;
  auto const writer = manager_->mountWriter("tunnels", rowFormat, 16);
  for (U64 number = 0; number != 10; ++number) write(*writer, number, 1);
  try {
    mountReader("tunnels");
    ADD_FAILURE() << "a reader mounted without a watch of its file";
  } catch (Pondo::MountException const& error) {
    EXPECT_NE(std::string(error.what()).find("inotify watches have run out"), std::string::npos)
        << error.what();
  }
  int errors = 0;
  EXPECT_FALSE(settleThroughErrors(
      *manager_,
      [] { return false; },
      errors));
  EXPECT_EQ(errors, 100);

  watchesRunOut = false;
  auto const late = mountReader("tunnels");
  ASSERT_TRUE(settle(*manager_, [&] {
    return early->follower.rows.size() == 10 && late->follower.rows.size() == 10;
  }));
  ASSERT_TRUE(asleep(*manager_));
  write(*writer, 10, 1);
  EXPECT_TRUE(settle(*manager_, [&] {
    return early->follower.rows.size() == 11 && late->follower.rows.size() == 11;
  }));
}

// A child has a copy of the manager and of its reader. Whatever it does with them, the parent's
// reader hears of a change that came just before the fork, and of one after the child has gone.
TEST_F(Manager, AForkedChildThatUnmountsOrDispatchesItsCopyTakesNothingFromTheParent) {
  auto const writer = manager_->mountWriter("tunnels", rowFormat, 16);
  auto reader = mountReader("tunnels");
  struct Case {
    char const* child;
    std::function<void()> does;
  } const cases[] = {
      {"unmounts", [&] { reader.reset(); }},
      {"dispatches", [&] { manager_->dispatch(); }},
      {"mounts and dispatches",
       [&] {
         auto const other = mountReader("tunnels");
         settle(*manager_, [&] { return other->follower.rows == reader->follower.rows; });
       }},
  };
  U64 number = 0;
  for (Case const& each : cases) {
    ASSERT_TRUE(asleep(*manager_));
    write(*writer, number++, 1);
    EXPECT_EQ(Child([&] {
                each.does();
                return 0;
              }).wait(),
              0);
    EXPECT_TRUE(settle(*manager_, [&] { return reader->follower.rows.size() == number; }))
        << "after a child that " << each.child;
    ASSERT_TRUE(asleep(*manager_));
    write(*writer, number++, 1);
    EXPECT_TRUE(settle(*manager_, [&] { return reader->follower.rows.size() == number; }))
        << "later, after a child that " << each.child;
  }
}

// A listener forks at the tenth key of a reader catching up with a table. Whatever the child does
// with its copy, inside the listener or after it, the parent hears every row, and then every row
// that the writer adds once the child has gone; a child that follows the table inside the
// listener hears them too.
TEST_F(Manager, AChildForkedInsideAListenerLeavesTheParentHearingAndMayFollowTheTableItself) {
  constexpr U64 rows = 2'000;
  constexpr U64 added = 20;

  struct Forking : Testing::Follower {
    void onKey(Pondo::Key key) override {
      Follower::onKey(key);
      if (told != 10 || child != 0) return;
      child = ::fork();
      if (child == 0) inChild();
    }
    std::function<void()> inChild;
    pid_t child = 0;
  };
  struct Case {
    char const* child;
    bool unmounts;
    bool follows;  // in a poll-and-dispatch loop of its own, inside the listener
  } const cases[] = {
      {"unmounts its copy and returns", true, false},
      {"keeps its copy and returns", false, false},
      {"follows the table inside the listener", false, true},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.child);
    std::string const path = "tunnels/" + std::to_string(&each - cases);
    auto const writer = manager_->mountWriter(path, rowFormat, rows + added);
    for (U64 number = 0; number != rows; ++number) write(*writer, number, 1);
    Forking forking;
    std::unique_ptr<Pondo::Table> table = manager_->mountReader(path, rowFormat, forking);
    forking.table = table.get();
    forking.inChild = [&] {
      if (each.unmounts) table.reset();
      if (!each.follows) return;
      // Exits 0 once it has heard every row, 1 if its descriptor stayed quiet with rows to come,
      // and 2 if it found the descriptor readable far more often than there is anything to tell.
      for (U64 readable = 0; forking.rows.size() != rows + added; ++readable) {
        pollfd wake{manager_->fileDescriptor(), POLLIN, 0};
        if (::poll(&wake, 1, 10'000) != 1) ::_exit(1);
        if (readable == 100'000) ::_exit(2);
        manager_->dispatch();
      }
      ::_exit(0);
    };
    // The child that returns from the listener ends after the dispatch that it was forked in.
    auto const dispatch = [&] {
      manager_->dispatch();
      if (forking.child == 0 && forking.told >= 10) ::_exit(0);
    };
    auto const settled = [&](U64 count) {
      return Testing::waitUntil(
          [&] {
            pollfd wake{manager_->fileDescriptor(), POLLIN, 0};
            if (::poll(&wake, 1, 100) == 1) dispatch();
            return forking.rows.size() == count;
          },
          10);
    };
    EXPECT_TRUE(settled(rows)) << "heard " << forking.rows.size() << " of " << rows;
    ASSERT_GT(forking.child, 0);
    for (U64 number = rows; number != rows + added; ++number) write(*writer, number, 1);
    EXPECT_TRUE(settled(rows + added)) << "heard " << forking.rows.size() << " of " << rows + added;
    int status = 0;
    ASSERT_TRUE(Testing::waitUntil(
        [&] { return ::waitpid(forking.child, &status, WNOHANG) == forking.child; },
        10));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child's status " << status;
  }
}

// One thread forks children while another dispatches, often inside a poll, and a third writes a
// round of every row at a time. Each child goes on with its copy of the manager, and hears the
// rounds that follow the fork.
TEST_F(Manager, AChildForkedBesideADispatchingThreadFollowsWithItsCopy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "ASan's allocator does not free its locks in a child forked beside threads "
                  "that allocate, so the child's first allocation may wait for good";
#endif
  constexpr std::size_t rows = 100;
  constexpr int children = 40;
  auto const writer = manager_->mountWriter("tunnels", rowFormat, rows);
  // Takes no lock and allocates nothing as it hears, so that a child finds it whole.
  struct Versions : Pondo::KeyListener, Pondo::RowSink {
    void onKey(Pondo::Key key) override {
      version = 0;
      if (table->lookup(key, *this))
        heard[static_cast<std::size_t>(Testing::numberOf(key))] = version;
    }
    void take(std::span<std::byte const> row) override {
      if (row.size() >= 16) std::memcpy(&version, row.data() + 8, sizeof version);
    }
    U64 version = 0;
    Pondo::Table const* table = nullptr;
    std::array<std::atomic<U64>, rows> heard{};
  } versions;
  auto const table = manager_->mountReader("tunnels", rowFormat, versions);
  versions.table = table.get();

  auto const heardAll = [&](U64 round) {
    return std::all_of(versions.heard.begin(), versions.heard.end(), [&](auto const& heard) {
      return heard >= round;
    });
  };

  std::atomic<bool> stop{false};
  std::atomic<U64> round{0};
  std::thread writing([&] {
    for (U64 next = 1; !stop; ++next) {
      for (U64 number = 0; number != rows; ++number) write(*writer, number, next);
      round = next;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int deaf = 0;
  std::thread forking([&] {
    for (int child = 0; child != children; ++child) {
      Testing::Child following([&] {
        U64 const target = round + 2;  // a round that the writer begins after the fork
        return settle(*manager_, [&] { return heardAll(target); }) ? 0 : 1;
      });
      if (following.waitFor(20) != 0) ++deaf;
    }
    stop = true;
  });
  while (!stop) {
    pollfd wake{manager_->fileDescriptor(), POLLIN, 0};
    if (::poll(&wake, 1, 10) == 1) manager_->dispatch();
  }
  forking.join();
  writing.join();
  EXPECT_EQ(deaf, 0) << "of " << children << " children";
}

TEST_F(Manager, AListenerMayCloseItsOwnTableAndMountAnotherWhileItIsTold) {
  auto const writer = manager_->mountWriter("tunnels", rowFormat, 16);
  for (U64 number = 0; number != 50; ++number) write(*writer, number, 1);

  struct Closing : Pondo::KeyListener {
    void onKey(Pondo::Key) override {
      ++told;
      table.reset();
      if (!other) other = self->mountReader("tunnels");
    }
    Manager* self = nullptr;
    std::unique_ptr<Pondo::Table> table;
    std::unique_ptr<Mounted> other;
    int told = 0;
  } closing;
  closing.self = this;
  closing.table = manager_->mountReader("tunnels", rowFormat, closing);

  ASSERT_TRUE(settle(*manager_,
                     [&] { return closing.other && closing.other->follower.rows.size() == 50; }));
  EXPECT_EQ(closing.told, 1);
  write(*writer, 99, 1);
  EXPECT_TRUE(settle(*manager_, [&] { return closing.other->follower.rows.size() == 51; }));
  EXPECT_EQ(closing.told, 1);
}

// Both readers are due in one dispatch, and the first one's listener dispatches again on its
// first key: that call returns at once, and the outer one goes on to the second reader.
TEST_F(Manager, AListenerThatDispatchesItsOwnManagerLeavesTheOuterDispatchWhole) {
  auto const writer = manager_->mountWriter("tunnels", rowFormat, 16);
  for (U64 number = 0; number != 20; ++number) write(*writer, number, 1);

  struct Dispatching : Testing::Follower {
    void onKey(Pondo::Key key) override {
      Follower::onKey(key);
      if (told == 1) manager->dispatch();
    }
    EntityManager* manager = nullptr;
  } first;
  first.manager = manager_.get();
  auto const firstTable = manager_->mountReader("tunnels", rowFormat, first);
  first.table = firstTable.get();
  auto const second = mountReader("tunnels");

  ASSERT_TRUE(settle(*manager_, [&] {
    return first.rows.size() == 20 && second->follower.rows.size() == 20;
  }));
  write(*writer, 20, 1);
  EXPECT_TRUE(settle(*manager_, [&] {
    return first.rows.size() == 21 && second->follower.rows.size() == 21;
  }));
}

// The followers are polled in the order in which they were mounted, so the one in the middle
// raises with another yet to be polled: either its listener throws once, or its file is damaged
// and every poll of it raises.
TEST_F(Manager, AnErrorInOneTablesPollReachesTheCallerAndCostsTheOtherTablesNothing) {
  for (bool const damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "a damaged table" : "a listener that throws once");
    std::string const directory = damaged ? "damaged/" : "throwing/";
    std::vector<std::unique_ptr<Pondo::Table>> writers;
    for (char const* name : {"first", "middle", "last"}) {
      writers.push_back(manager_->mountWriter(directory + name, rowFormat, 16));
      for (U64 number = 0; number != 20; ++number) write(*writers.back(), number, 1);
    }
    if (damaged) {
      U64 const outside = Pondo::Layout::indexWord(7, U64{1} << 34);
      int const fd = ::open(writers[1]->path().c_str(), O_WRONLY);
      ASSERT_EQ(::pwrite(fd, &outside, sizeof outside, offsetof(Pondo::Layout::Header, index)), 8);
      ::close(fd);
    }

    struct ThrowingOnce : Testing::Follower {
      void onKey(Pondo::Key key) override {
        if (!thrown) {
          thrown = true;
          throw std::runtime_error("a listener's own error");
        }
        Follower::onKey(key);
      }
      bool thrown = false;
    } middle;
    auto const first = mountReader(directory + "first");
    middle.table = manager_->mountReader(directory + "middle", rowFormat, middle).release();
    std::unique_ptr<Pondo::Table const> const holdsMiddle(middle.table);
    auto const last = mountReader(directory + "last");

    int errors = 0;
    auto const heardAll = [&](U64 version) {
      return settleThroughErrors(
          *manager_,
          [&] {
            // The key that its listener threw on was told; the rest follow at version 1.
            bool const middleDone = damaged || version == 1 || rowsOf(*writers[1]) == middle.rows;
            return errors != 0 && middleDone && first->follower.rows == rowsOf(*writers[0]) &&
                   last->follower.rows == rowsOf(*writers[2]) &&
                   first->follower.rows.begin()->second == version;
          },
          errors);
    };
    EXPECT_TRUE(heardAll(1));
    // Every table changes again after the error, so that each follower must still be queued.
    for (auto const& writer : writers) {
      if (damaged && writer == writers[1]) continue;
      for (U64 number = 0; number != 20; ++number) write(*writer, number, 2);
    }
    EXPECT_TRUE(heardAll(2));
    EXPECT_EQ(errors == 1, !damaged) << errors << " errors";
  }
}

// The file is replaced by one that rewrites every row, and the reader finds no descriptor free to
// open it: it must neither tell of rows gone that are there nor stop trying.
TEST_F(Manager, AReaderThatCannotAttachToAReplacedFileKeepsItsRowsAndTriesAgain) {
  if (!Testing::NoFreeDescriptor::possible())
    GTEST_SKIP() << "needs a process without descriptors, and ASan opens its own";
  auto writer = manager_->mountWriter("tunnels", rowFormat, 16);
  for (U64 number = 0; number != 20; ++number) write(*writer, number, 1);
  auto const reader = mountReader("tunnels");
  ASSERT_TRUE(settle(*manager_, [&] { return reader->follower.rows == rowsOf(*writer); }));
  std::map<U64, U64> const before = reader->follower.rows;

  writer.reset();
  manager_->cleanup("tunnels");
  writer = manager_->mountWriter("tunnels", rowFormat, 16);
  for (U64 number = 0; number != 20; ++number) write(*writer, number, 2);
  {
    Testing::NoFreeDescriptor const none;
    for (int dispatch = 0; dispatch != 3; ++dispatch) {
      EXPECT_PRED_FORMAT2(testing::IsSubstring,
                          "Too many open files",
                          Testing::errorOf<Pondo::MountException>([&] { manager_->dispatch(); }));
      EXPECT_EQ(reader->follower.rows, before);
    }
  }
  EXPECT_TRUE(settle(*manager_, [&] { return reader->follower.rows == rowsOf(*writer); }));
  write(*writer, 20, 3);  // heard only if the new file is watched
  EXPECT_TRUE(settle(*manager_, [&] { return reader->follower.rows == rowsOf(*writer); }));
}

}  // namespace
