// A writer and readers in separate processes, as routers run them.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Corruption.h>
#include <pondo/Table.h>

#include "support/Tables.h"

namespace {

using Pondo::Table;
using Testing::Child;
using Testing::NumberKey;
using Testing::rowFormat;

/// The change numbered `step` of an endless seeded sequence: a write of version `step` or a
/// removal, of one of a few hundred keys.
struct Step {
  explicit Step(U64 step) : version(step) {
    std::mt19937_64 random(step);
    number = random() % 600;
    removes = random() % 4 == 0;
  }

  void apply(Table& table) const {
    if (removes) {
      table.remove(NumberKey(number).key(), nullptr);
    } else {
      table.write(NumberKey(number).key(), Testing::rowOf(number, version));
    }
  }

  void apply(std::map<U64, U64>& rows) const {
    if (removes) {
      rows.erase(number);
    } else {
      rows[number] = version;
    }
  }

  U64 version;
  U64 number;
  bool removes;
};

std::map<U64, U64> rowsIn(Table const& table) {
  std::map<U64, U64> rows;
  for (Testing::RowOf const row : Testing::walk(table)) rows[row.number] = row.version;
  return rows;
}

/// Reads the steps that a child reports done, without waiting, and answers the last one.
std::optional<U64> lastDone(int pipe, std::optional<U64> last) {
  U64 step = 0;
  while (::read(pipe, &step, sizeof step) == sizeof step) last = step;
  return last;
}

// The writer reports every eighth step done, so that most kills land between system calls, in
// the middle of a change, a rebuild of the index or a growth of the file.
TEST(Crash, AKilledWriterKeepsEveryReturnedWriteAndTheOneUnderWayIsWholeOrAbsent) {
  constexpr U64 reportEvery = 8;
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  std::unique_ptr<Table> const reader = Table::reader(path, rowFormat);  // before there is a file
  Testing::Follower follower(reader.get());
  std::map<U64, U64> expected;
  std::mt19937 random(11);
  U64 next = 0;  // the first step that no writer has been seen to finish

  for (int round = 0; round != 40; ++round) {
    int pipes[2];
    ASSERT_EQ(::pipe2(pipes, O_CLOEXEC), 0);
    Child writer([&] {
      std::unique_ptr<Table> const table = Table::writer(path, rowFormat, 16);
      for (U64 step = next;; ++step) {
        Step(step).apply(*table);
        if (step % reportEvery != 0) continue;
        if (::write(pipes[1], &step, sizeof step) != sizeof step) return 1;
      }
    });
    ::close(pipes[1]);
    ::fcntl(pipes[0], F_SETFL, O_NONBLOCK);

    U64 const steps = 1 + random() % 4000;
    std::optional<U64> last;
    ASSERT_TRUE(Testing::waitUntil([&] {
      reader->recheck();
      follower.catchUp(*reader, 50);  // reads while the writer writes; each row must be whole
      last = lastDone(pipes[0], last);
      return last && *last + 1 >= next + steps;
    }));
    // Stopped first, at whatever instruction it had reached, so that the reader can be checked
    // against a writer caught in the middle of a change; then killed there.
    ::kill(writer.pid(), SIGSTOP);
    int status = 0;
    ::waitpid(writer.pid(), &status, WUNTRACED);
    last = lastDone(pipes[0], last);
    for (; next <= *last; ++next) Step(next).apply(expected);

    for (bool const killed : {false, true}) {
      if (killed) {
        writer.kill();
        writer.wait();
      }
      // Every step up to the last reported is there; of those after it, some first ones are,
      // and the one that was under way is either whole or absent.
      reader->recheck();  // as the writer's file closing tells a reader
      follower.catchUp(*reader);
      std::map<U64, U64> const found = rowsIn(*reader);
      std::map<U64, U64> after = expected;
      bool matched = found == after;
      for (U64 step = next; !matched && step != next + reportEvery; ++step) {
        Step(step).apply(after);
        matched = found == after;
      }
      ASSERT_TRUE(matched) << "round " << round;
      ASSERT_EQ(follower.rows, found) << "round " << round;
    }
    ::close(pipes[0]);
  }
}

// Every change of this writer adds or removes a row, so that a kill between the change and its
// count shows; the kill lands after a random number of changes, at whatever instruction.
TEST(Crash, RightAfterAWriterIsKilledTheCountTheWalkAndWhatWasToldAgree) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  std::unique_ptr<Table> const reader = Table::reader(path, rowFormat);
  Testing::Follower follower(reader.get());
  std::mt19937 random(17);
  for (int round = 0; round != 300; ++round) {
    Child writer([&]() -> int {
      std::unique_ptr<Table> const table = Table::writer(path, rowFormat, 16);
      for (U64 step = 0;; ++step) {
        NumberKey const key(step % 64);
        if (!table->remove(key.key(), nullptr))
          table->write(key.key(), Testing::rowOf(key.number, step));
      }
    });
    U64 const until = reader->sequence() + 1 + random() % 3000;
    ASSERT_TRUE(Testing::waitUntil([&] {
      reader->recheck();  // attaches to the file once there is one
      reader->poll(follower, 100);
      return reader->sequence() >= until;
    }));
    writer.kill();
    writer.wait();

    reader->recheck();  // as the writer's file closing tells a reader
    follower.catchUp(*reader);
    std::map<U64, U64> const walked = rowsIn(*reader);
    ASSERT_EQ(follower.rows, walked) << "round " << round;
    ASSERT_EQ(reader->rows(), walked.size()) << "round " << round;
  }
}

TEST(Growth, AReaderInAnotherProcessFollowsAWriterToAMillionRows) {
  U64 const rows = sizeof(void*) == 8 ? 1'000'000 : 200'000;
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  std::unique_ptr<Table> const reader = Table::reader(path, rowFormat);
  Testing::Follower follower(reader.get());

  Child writer([&] {
    std::unique_ptr<Table> const table = Table::writer(path, rowFormat, 1024);
    for (U64 number = 0; number != rows; ++number) {
      table->write(NumberKey(number).key(), Testing::rowOf(number, 1));
    }
    return 0;
  });
  ASSERT_TRUE(Testing::waitUntil(
      [&] {
        reader->recheck();
        follower.catchUp(*reader, 5000);
        return follower.rows.size() == rows;
      },
      300));
  EXPECT_EQ(writer.wait(), 0);
  follower.catchUp(*reader);
  EXPECT_EQ(reader->rows(), rows);
  EXPECT_EQ(Testing::versionIn(*reader, rows - 1), 1U);
}

// The writer fills a new table again and again, so that its file grows every few hundred rows.
TEST(Growth, AReaderMountsBesideAWriterThatGrowsTheFileAtAnyMoment) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  Child writer([&]() -> int {
    for (;;) {
      {
        std::unique_ptr<Table> const table = Table::writer(path, rowFormat, 16);
        for (U64 number = 0; number != 3000; ++number) {
          table->write(NumberKey(number).key(), Testing::rowOf(number, 1));
        }
      }
      Table::cleanup(path);
    }
  });
  ASSERT_TRUE(Testing::waitUntil([&] { return std::filesystem::exists(path); }));
  int refused = 0;
  std::string why;
  for (int mount = 0; mount != 100'000; ++mount) {
    try {
      Table::reader(path, rowFormat);
    } catch (std::exception const& error) {
      ++refused;
      why = error.what();
    }
  }
  EXPECT_EQ(refused, 0) << why;
}

TEST(Full, AWriteThatFindsNoRoomRaisesAndLeavesEveryRowWhileRemovalsStillWork) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  Child writer([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit const limit{1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    std::unique_ptr<Table> const table = Table::writer(path, rowFormat, 64);
    U64 written = 0;
    try {
      for (;; ++written) table->write(NumberKey(written).key(), Testing::rowOf(written, 1));
    } catch (Pondo::TableFullException const&) {
    }
    if (written < 1000) return 3;
    for (U64 number = 0; number != written; ++number) {
      if (Testing::versionIn(*table, number) != 1U) return 4;
    }
    for (U64 number = 0; number != written; number += 2) {
      if (!table->remove(NumberKey(number).key(), nullptr)) return 5;
    }
    // Into the space that was freed: rows of the sizes that were removed.
    U64 const sameSizes = 1 + rowFormat.maxRowSize - 15;
    for (U64 number = 0; number != written; number += 2) {
      table->write(NumberKey(number).key(), Testing::rowOf(number, sameSizes));
    }
    return table->rows() == written ? 0 : 6;
  });
  EXPECT_EQ(writer.wait(), 0);
  std::unique_ptr<Table> const reader = Table::reader(path, rowFormat);
  EXPECT_EQ(Testing::versionIn(*reader, 0), 1 + rowFormat.maxRowSize - 15);
  EXPECT_EQ(Testing::versionIn(*reader, 1), 1U);
}

// Damage that no writer leaves: the process that mounts such a file raises, or reads what the
// damage made of the rows, but neither crashes nor hangs.
TEST(Damage, FlippedBytesNeverCrashOrHangAReaderOrANewWriter) {
  Testing::TemporaryDirectory directory;
  std::string const original = directory / "table";
  {
    std::unique_ptr<Table> const table = Table::writer(original, rowFormat, 16);
    for (U64 step = 0; step != 3000; ++step) Step(step).apply(*table);
  }
  auto const bytes = static_cast<long>(std::filesystem::file_size(original));
  std::mt19937 random(5);
  for (int trial = 0; trial != 300; ++trial) {
    std::string const path = directory / "damaged";
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    std::FILE* const file = std::fopen(path.c_str(), "r+b");
    // Most of the damage goes where the numbers are: the header, the ring and the index.
    long const span = trial % 3 == 0 ? bytes : std::min(bytes, 64L * 1024);
    for (int flips = 1 + static_cast<int>(random() % 8); flips != 0; --flips) {
      std::fseek(file, static_cast<long>(random() % static_cast<U64>(span)), SEEK_SET);
      std::fputc(static_cast<int>(random() % 256), file);
    }
    std::fclose(file);

    Child child([&] {
      ::alarm(60);
      struct Ignore : Pondo::RowSink, Pondo::KeyListener {
        void take(std::span<std::byte const>) override {}
        void onKey(Pondo::Key) override {}
      } ignore;
      try {
        std::unique_ptr<Table> const reader = Table::reader(path, rowFormat);
        while (reader->poll(ignore, 1000)) {
        }
        Pondo::Cursor cursor;
        while (reader->next(cursor, ignore)) {
        }
        for (U64 number = 0; number != 600; ++number)
          reader->lookup(NumberKey(number).key(), ignore);
      } catch (Bravik::CorruptionDetectedException const&) {
      } catch (Pondo::MountException const&) {
      }
      try {
        std::unique_ptr<Table> const writer = Table::writer(path, rowFormat, 16);
        for (U64 step = 5000; step != 7000; ++step) Step(step).apply(*writer);
      } catch (Bravik::CorruptionDetectedException const&) {
      } catch (Pondo::MountException const&) {
      }
      return 0;
    });
    ASSERT_EQ(child.wait(), 0) << "trial " << trial;
  }
}

}  // namespace
