#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include <pondo/Table.h>

#include "support/Tables.h"

namespace {

using Pondo::Table;
using Testing::NumberKey;
using Testing::rowFormat;

std::map<U64, U64> rowsIn(Table const& table) {
  std::map<U64, U64> rows;
  for (Testing::RowOf const row : Testing::walk(table)) rows[row.number] = row.version;
  return rows;
}

U64 differences(std::map<U64, U64> const& before, std::map<U64, U64> const& after) {
  U64 count = 0;
  for (auto const& [number, version] : before)
    count += !after.contains(number) || after.at(number) != version;
  for (auto const& [number, version] : after) count += !before.contains(number);
  return count;
}

class Following : public testing::Test {
 protected:
  void change(U64 changes) {
    for (U64 i = 0; i != changes; ++i) {
      U64 const number = random_() % 3000;
      if (random_() % 3 == 0) {
        writer_->remove(NumberKey(number).key(), nullptr);
      } else {
        writer_->write(NumberKey(number).key(), Testing::rowOf(number, ++version_));
      }
    }
  }

  Testing::TemporaryDirectory directory_;
  std::unique_ptr<Table> writer_ = Table::writer(directory_ / "table", rowFormat, 256);
  std::unique_ptr<Table> reader_ = Table::reader(directory_ / "table", rowFormat);
  Testing::Follower follower_{reader_.get()};
  std::mt19937 random_{3};
  U64 version_ = 0;
};

TEST_F(Following, AReaderThatTheRingLappedIsToldOfEveryDifferingKeyAndOfNoOtherKey) {
  change(2000);
  follower_.catchUp(*reader_);
  std::map<U64, U64> const before = rowsIn(*writer_);
  ASSERT_EQ(follower_.rows, before);

  change(100'000);  // hundreds of times what the ring holds; many keys end as they began
  std::map<U64, U64> const after = rowsIn(*writer_);
  U64 const told = follower_.told;
  follower_.catchUp(*reader_, 7);
  EXPECT_EQ(follower_.rows, after);
  EXPECT_EQ(follower_.told - told, differences(before, after));
}

TEST_F(Following, ALappedReaderCatchesUpInSmallPollsWhileTheWriterGoesOn) {
  change(50'000);
  for (int polls = 0; reader_->poll(follower_, 5); ++polls) {
    if (polls < 400 && polls % 4 == 0) change(300);  // laps it again, now and then
  }
  follower_.catchUp(*reader_);
  EXPECT_EQ(follower_.rows, rowsIn(*writer_));
}

TEST_F(Following, AReaderThatMountsLateHearsOfEveryRowOnItsFirstPollAndThenOnlyOfChanges) {
  change(5000);
  std::unique_ptr<Table> const late = Table::reader(writer_->path(), rowFormat);
  Testing::Follower follower(late.get());
  EXPECT_FALSE(late->poll(follower, 1'000'000));
  EXPECT_EQ(follower.rows, rowsIn(*writer_));
  EXPECT_EQ(follower.told, writer_->rows());

  writer_->write(NumberKey(1).key(), Testing::rowOf(1, ++version_));
  writer_->write(NumberKey(1).key(), Testing::rowOf(1, ++version_));
  writer_->remove(NumberKey(2).key(), nullptr);
  follower.catchUp(*late);
  EXPECT_EQ(follower.rows, rowsIn(*writer_));
  EXPECT_LE(follower.told, writer_->rows() + 3);
}

// The listener looks a key up while the writer goes on, so it may see a row that the reader never
// compared; here the writer is this process, and changes the key inside the listener.
TEST_F(Following, AListenerThatSawARowComeAndGoDuringItsCallIsToldAgain) {
  struct Racing : Testing::Follower {
    using Follower::Follower;
    void onKey(Pondo::Key key) override {
      if (writer != nullptr && Testing::numberOf(key) == 5) {
        writer->write(key, Testing::rowOf(5, 100));
        Follower::onKey(key);  // sees the row that is written now
        writer->remove(key, nullptr);
        writer = nullptr;
        return;
      }
      Follower::onKey(key);
    }
    Table* writer = nullptr;
  } racing(reader_.get());

  writer_->write(NumberKey(5).key(), Testing::rowOf(5, 1));
  racing.catchUp(*reader_);
  writer_->remove(NumberKey(5).key(), nullptr);
  racing.writer = writer_.get();
  racing.catchUp(*reader_);
  EXPECT_EQ(racing.rows, rowsIn(*writer_));
}

TEST_F(Following, SleepIsRefusedWhileAChangeWaits) {
  follower_.catchUp(*reader_);
  EXPECT_TRUE(reader_->sleep());
  change(1);
  EXPECT_FALSE(reader_->sleep());
  follower_.catchUp(*reader_);
  EXPECT_TRUE(reader_->sleep());
}

/// Puts a directory where the file is, for as long as it lives.
class DirectoryInPlace {
 public:
  explicit DirectoryInPlace(std::string path) : path_(std::move(path)) {
    std::filesystem::rename(path_, path_ + ".aside");
    std::filesystem::create_directory(path_);
  }
  DirectoryInPlace(DirectoryInPlace const&) = delete;
  ~DirectoryInPlace() {
    std::filesystem::remove(path_);
    std::filesystem::rename(path_ + ".aside", path_);
  }

 private:
  std::string path_;
};

// The file is replaced by one that rewrites every row, and the reader cannot open it for a while:
// it must neither tell of rows gone that are there nor forget to look again.
TEST_F(Following, AReaderThatCannotAttachToAReplacedFileKeepsItsRowsAndTriesAgain) {
  struct Case {
    char const* what;
    std::function<std::shared_ptr<void>(std::string const& path)> refuse;  // while it is held
  };
  std::vector<Case> cases{{"a directory lies in its place", [](std::string const& path) {
                             return std::make_shared<DirectoryInPlace>(path);
                           }}};
  if (Testing::NoFreeDescriptor::possible()) {
    cases.push_back({"no descriptor is free", [](std::string const&) {
                       return std::make_shared<Testing::NoFreeDescriptor>();
                     }});
  }
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    change(500);
    follower_.catchUp(*reader_);
    std::map<U64, U64> const before = follower_.rows;
    std::string const path = writer_->path();
    writer_.reset();
    Table::cleanup(path);
    writer_ = Table::writer(path, rowFormat, 256);
    for (auto const& [number, version] : before) {
      writer_->write(NumberKey(number).key(), Testing::rowOf(number, version + 1));
    }

    reader_->recheck();  // as the manager does when the file is replaced
    {
      std::shared_ptr<void> const refusing = each.refuse(path);
      for (int poll = 0; poll != 3; ++poll) {
        EXPECT_THROW(reader_->poll(follower_, 1000), Pondo::MountException);
        EXPECT_EQ(follower_.rows, before);
      }
    }
    follower_.catchUp(*reader_);
    EXPECT_EQ(follower_.rows, rowsIn(*writer_));
  }
}

}  // namespace
