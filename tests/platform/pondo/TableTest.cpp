/*
 * Checks a table against a simple model of its rows, then the rules for mounting its file. The
 * parameterised tests run the same changes on a table in process memory and on a writer's file;
 * the longest also has a reader of that file, which must agree with the model too. Lookups, the
 * walk and the row count are compared together, so that an index that disagrees with the rows
 * shows. In the mounting tests the lifetime of a writer matters: one kept in a variable holds the
 * file until it is destroyed, while one whose result is dropped leaves the file free at once.
 */
#include <sys/stat.h>

#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Size.h>
#include <pondo/Table.h>

#include "support/Checks.h"
#include "support/Tables.h"

namespace {

using Pondo::Table;
using Testing::NumberKey;
using Testing::rowFormat;
using Testing::rowOf;

/// The rows that a table should have, in its walk order.
struct Expected {
  // Hash first, then the key's bytes, since different keys can share a hash. The comparison of
  // walks is element by element, so this order must stay the same as the table's own.
  struct WalkOrder {
    bool operator()(U64 a, U64 b) const {
      NumberKey const x(a), y(b);
      return x.hash != y.hash ? x.hash < y.hash : x.bytes < y.bytes;
    }
  };
  std::map<U64, U64, WalkOrder> rows;

  std::vector<Testing::RowOf> walked() const {
    std::vector<Testing::RowOf> all;
    for (auto const& [number, version] : rows) all.push_back({number, version});
    return all;
  }
};

void write(Table& table, U64 number, U64 version) {
  table.write(NumberKey(number).key(), rowOf(number, version));
}

// Looks up every number below `keys`, absent ones included, so `keys` must lie above each number
// ever written. A failed ASSERT leaves only this function; the calling test goes on.
void expectSame(Table const& table, Expected const& expected, U64 keys) {
  for (U64 number = 0; number != keys; ++number) {
    auto const found = expected.rows.find(number);
    ASSERT_EQ(Testing::versionIn(table, number),
              found == expected.rows.end() ? std::nullopt : std::optional(found->second))
        << "key " << number;
  }
  EXPECT_EQ(Testing::walk(table), expected.walked());
  EXPECT_EQ(table.rows(), expected.rows.size());
}

// ---- Changes, in a local table and in a writer's file that a reader follows

class Changes : public testing::TestWithParam<Table::Role> {
 protected:
  // Both roles start with the same room, so a small `startRows` makes either one grow during the
  // test.
  std::unique_ptr<Table> make(U32 startRows) {
    if (GetParam() == Table::Role::local) return Table::local(rowFormat, startRows);
    return Table::writer(directory_ / "table", rowFormat, startRows);
  }

  Testing::TemporaryDirectory directory_;
};

TEST_P(Changes, AgreeWithAnOrderedMapAcrossGrowthRebuildsAndDirectWrites) {
  std::mt19937 random(7);
  std::unique_ptr<Table> const table = make(16);
  std::unique_ptr<Table> reader;
  // Only a writer's table has a file to follow. For a local one `reader` stays null, and the
  // follower made from it is never asked to catch up.
  if (table->role() == Table::Role::writer) reader = Table::reader(table->path(), rowFormat);
  Testing::Follower follower(reader.get());
  Expected expected;
  constexpr U64 keys = 3000;

  for (U64 step = 1; step != 40'000; ++step) {
    U64 const number = random() % keys;
    // Phases of 5000 steps take turns: steps 1 to 4999 fill, 5000 to 9999 drain, and so on.
    // Filling writes in three steps of four and draining in one of four, so the table both grows
    // and shrinks.
    bool const filling = step / 5000 % 2 == 0;
    if (filling ? random() % 4 != 0 : random() % 4 == 0) {
      // Every third step, if it writes, fills the row in place. The commit must come after the
      // copy, and no other change may come between them.
      if (step % 3 == 0) {
        std::vector<std::byte> const row = rowOf(number, step);
        auto const room = table->directWrite(NumberKey(number).key(), static_cast<U32>(row.size()));
        std::copy(row.begin(), row.end(), room.begin());
        table->directCommit();
      } else {
        write(*table, number, step);
      }
      expected.rows[number] = step;
    } else {
      Testing::Copy removed;
      // The model is changed first, as its answer says whether the table must find the key too;
      // about as many removals as the draining phase brings meet absent keys as well as present
      // ones.
      bool const present = expected.rows.erase(number) != 0;
      ASSERT_EQ(table->remove(NumberKey(number).key(), &removed), present);
      if (present) {
        ASSERT_TRUE(Testing::parseRow(removed.bytes));
      }
    }
    // Lands in both kinds of phase: step 4000 is in a filling one, step 8000 in a draining one.
    if (step % 4000 == 0) {
      expectSame(*table, expected, keys);
      if (reader) {
        follower.catchUp(*reader);
        // Copied into a map ordered by number, as the follower's is; the model's map has another
        // comparator and so another type.
        std::map<U64, U64> const rows(expected.rows.begin(), expected.rows.end());
        EXPECT_EQ(follower.rows, rows);
        expectSame(*reader, expected, keys);
      }
    }
  }
  // The last catch-up was at step 36,000, so the reader must know the writer's latest sequence
  // without polling for the changes since.
  EXPECT_EQ(table->sequence(), reader ? reader->sequence() : table->sequence());
}

TEST_P(Changes, WalkSeesEachRowThatStaysOnceWhileItRemovesRowsAndTheTableGrows) {
  std::unique_ptr<Table> const table = make(8);
  for (U64 number = 0; number != 400; ++number) write(*table, number, 1);

  std::map<U64, int> seen;
  Pondo::Cursor cursor;
  Testing::Copy copy;
  // Well clear of the first 400 numbers, so that an added row is never mistaken for one that was
  // there from the start.
  U64 added = 1000;
  while (table->next(cursor, copy)) {
    U64 const number = Testing::numberOf(cursor.key());
    ++seen[number];
    if (number % 2 == 0) {
      ASSERT_TRUE(table->remove(cursor.key(), nullptr));  // the current row
    }
    for (int i = 0; i != 5; ++i) write(*table, added++, 1);  // grows the index
  }
  for (U64 number = 0; number != 400; ++number) {
    EXPECT_EQ(seen[number], 1) << "key " << number;
  }
  // Added rows can fall behind the cursor or ahead of it, so some may go unseen, but none may be
  // met twice.
  for (auto const& [number, times] : seen) EXPECT_EQ(times, 1) << "key " << number;
}

TEST_P(Changes, DirectCommitNeedsADirectWriteAndOtherChangesAbandonOne) {
  std::unique_ptr<Table> const table = make(16);
  EXPECT_THROW(table->directCommit(), Pondo::RoleException);

  // The room is filled but not committed, so key 1 must stay absent even though its bytes were
  // written.
  auto room = table->directWrite(NumberKey(1).key(), 16);
  std::ranges::fill(room, std::byte{1});
  write(*table, 2, 1);  // abandons the direct write
  EXPECT_THROW(table->directCommit(), Pondo::RoleException);
  EXPECT_FALSE(Testing::versionIn(*table, 1));

  std::vector<std::byte> const row = rowOf(1, 5);
  // A new direct write is needed here, as the earlier room went with the one that was abandoned.
  room = table->directWrite(NumberKey(1).key(), static_cast<U32>(row.size()));
  std::ranges::copy(row, room.begin());
  table->directCommit();
  EXPECT_EQ(Testing::versionIn(*table, 1), 5U);
}

TEST_P(Changes, KeysAndRowsOfTheWrongSizeAreRefused) {
  std::unique_ptr<Table> const table = make(16);
  // Four bytes where the format has eight; the row beside it is valid, so only the key can be
  // refused. Below it is the other way round, with a row one byte over the limit.
  std::array<std::byte, 4> const shortKey{};
  EXPECT_THROW(table->write({1, shortKey}, rowOf(1, 1)), Bravik::InvalidSizeException);
  std::vector<std::byte> const large(rowFormat.maxRowSize + 1);
  EXPECT_THROW(table->write(NumberKey(1).key(), large), Bravik::InvalidSizeException);
  EXPECT_EQ(table->rows(), 0U);
}

// Runs each test above once per role; the names below end up as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Roles, Changes, testing::Values(Table::Role::local, Table::Role::writer),
                         [](testing::TestParamInfo<Table::Role> const& role) {
                           return role.param == Table::Role::local ? "Local" : "Writer";
                         });

TEST(Churn, OfDifferentKeysWithoutEndDoesNotGrowTheFile) {
  Testing::TemporaryDirectory directory;
  std::unique_ptr<Table> const table = Table::writer(directory / "table", rowFormat, 1024);
  auto const fileSize = [&] { return std::filesystem::file_size(table->path()); };
  U64 number = 0;
  for (; number != 1000; ++number) write(*table, number, number);
  auto const settled = fileSize();
  // Each round writes before it removes: round 1000 adds key 1000, then drops key 0. So the table
  // holds 1001 rows at most, within the 1024 it started with, and growth could only come from
  // freed space that is not used again.
  for (; number != 300'000; ++number) {
    write(*table, number, number);
    ASSERT_TRUE(table->remove(NumberKey(number - 1000).key(), nullptr));
  }
  EXPECT_EQ(table->rows(), 1000U);
  EXPECT_LE(fileSize(), settled + settled / 4);
}

// ---- Mounting

TEST(Mount, RefusesAnotherFormatVersionRowTypeOrAFileCutShort) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  // The writer is dropped at once, which leaves an empty table that no one holds; otherwise the
  // writer mounts below would be refused for that instead.
  Table::writer(path, rowFormat, 64);

  struct Case {
    char const* what;
    Pondo::Format format;
    std::string message;
  };
  // Each case departs from the file's format in one field only, so that the message shows which
  // check refused it.
  std::vector<Case> const cases{
      {"row type", {"Other", 8, 300}, "holds rows of type \"Testing::Row\""},
      {"key size", {"Testing::Row", 4, 300}, "with 8-byte keys"},
      {"row size", {"Testing::Row", 8, 200}, "rows of at most 300 bytes, not"},
  };
  for (Case const& each : cases) {
    for (auto const& mount :
         std::vector<std::function<void()>>{[&] { Table::writer(path, each.format, 64); },
                                            [&] { Table::reader(path, each.format); }}) {
      EXPECT_PRED_FORMAT2(testing::IsSubstring,
                          each.message,
                          Testing::errorOf<Pondo::MountException>(mount))
          << each.what;
    }
  }

  std::filesystem::copy_file(path, directory / "version");
  std::filesystem::copy_file(path, directory / "short");
  std::FILE* const file = std::fopen((directory / "version").c_str(), "r+b");
  // Puts 2 in place of the 1 at byte 8, where the format version lies. The damage is done to
  // copies, each with a single fault.
  std::fseek(file, 8, SEEK_SET);
  std::fputc(2, file);
  std::fclose(file);
  std::filesystem::resize_file(directory / "short", std::filesystem::file_size(path) / 2);
  EXPECT_PRED_FORMAT2(testing::IsSubstring,
                      "has format version 2, not 1",
                      Testing::errorOf<Pondo::MountException>(
                          [&] { Table::reader(directory / "version", rowFormat); }));
  EXPECT_PRED_FORMAT2(testing::IsSubstring,
                      "is cut short",
                      Testing::errorOf<Pondo::MountException>(
                          [&] { Table::writer(directory / "short", rowFormat, 64); }));
}

// Beyond what a file holds, every size meets the same refusal, also those of 2^31 rows and more,
// and a refused writer leaves no file behind.
TEST(Mount, ATableThatWouldStartLargerThanAFileIsRefusedAlikeForEverySize) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  // The last two lie above 2^31, the largest power of two in 32 bits, where rounding up to a power
  // of two would wrap to 0.
  for (U32 const startRows : {U32{1} << 27, U32{1} << 31, (U32{1} << 31) + 1, ~U32{0}}) {
    for (auto const& mount :
         std::vector<std::function<void()>>{[&] { Table::writer(path, rowFormat, startRows); },
                                            [&] { Table::local(rowFormat, startRows); }}) {
      EXPECT_PRED_FORMAT2(testing::IsSubstring,
                          "no table starts with room for " + std::to_string(startRows),
                          Testing::errorOf<Pondo::TableFullException>(mount));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << startRows;
  }
}

TEST(Mount, OneWriterAtATimeAndNoCleanupUnderAWriter) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  {
    std::unique_ptr<Table> const writer = Table::writer(path, rowFormat, 64);
    write(*writer, 1, 1);
    EXPECT_PRED_FORMAT2(
        testing::IsSubstring,
        "is held by another writer",
        Testing::errorOf<Pondo::MountException>([&] { Table::writer(path, rowFormat, 64); }));
    EXPECT_PRED_FORMAT2(testing::IsSubstring,
                        "cannot be cleaned up",
                        Testing::errorOf<Pondo::MountException>([&] { Table::cleanup(path); }));
  }
  std::unique_ptr<Table> writer = Table::writer(path, rowFormat, 64);
  EXPECT_EQ(Testing::versionIn(*writer, 1), 1U);  // taken over with its rows
  // The claim must go first, since cleanup refuses while a writer holds the file, as shown above.
  writer.reset();
  Table::cleanup(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Table::writer(path, rowFormat, 64)->rows(), 0U);  // afresh
}

TEST(Mount, AReaderThatMayNotWriteTheFileSaysWhatGivesItAccess) {
  Testing::TemporaryDirectory directory;
  std::string const path = directory / "table";
  Table::writer(path, rowFormat, 64);
  // Lets other users reach the file, so that the refusal comes from the file's own mode and not
  // from the directory's.
  ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::optional<std::string> const error = Testing::asUnprivileged([&] {
    return Testing::errorOf<Pondo::MountException>([&] { Table::reader(path, rowFormat); });
  });
  // Must come before `error` is dereferenced, which is empty when the process could not give up
  // its privileges.
  if (!error) GTEST_SKIP() << "runs as root, and cannot become the user nobody";
  for (char const* says : {": Permission denied",
                           "a reader needs write access to a table's file",
                           "umask such as 002",
                           "give the file a mode"}) {
    EXPECT_PRED_FORMAT2(testing::IsSubstring, says, *error);
  }
}

TEST(Mount, AReaderMayNotWrite) {
  Testing::TemporaryDirectory directory;
  // There is no file yet, and none is needed: the role alone decides. Even `directCommit` must
  // name the role, not the lack of a direct write, though both raise the same type; hence the
  // check of the text.
  std::unique_ptr<Table> const reader = Table::reader(directory / "table", rowFormat);
  Pondo::Key const key = NumberKey(1).key();
  std::vector<std::function<void()>> const writes{
      [&] { reader->write(key, rowOf(1, 1)); },
      [&] { reader->remove(key, nullptr); },
      [&] { reader->directWrite(key, 16); },
      [&] { reader->directCommit(); },
  };
  for (auto const& change : writes) {
    EXPECT_PRED_FORMAT2(testing::IsSubstring,
                        "is mounted for reading and cannot be written",
                        Testing::errorOf<Pondo::RoleException>(change));
  }
}

}  // namespace
