#pragma once

// Keys, rows and processes for the tests of shared tables. A row says which key and which write
// it comes from and carries a pattern that follows from both, so that a torn row shows.

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pondo/Table.h>

namespace Testing {

inline Pondo::Format const rowFormat{"Testing::Row", 8, 300};

/// Keys are numbers. Their hashes collide in fours, so that walks break ties by the bytes.
struct NumberKey {
  explicit NumberKey(U64 value) : number(value) {
    for (std::size_t i = 0; i != bytes.size(); ++i) bytes[7 - i] = std::byte(value >> (8 * i));
    U64 const mixed = (value / 4 + 1) * 0x9E37'79B9'7F4A'7C15;
    hash = static_cast<U32>(mixed >> 32);
  }

  Pondo::Key key() const { return {hash, bytes}; }

  U64 number;
  U32 hash;
  std::array<std::byte, 8> bytes{};
};

inline U64 numberOf(Pondo::Key key) {
  U64 number = 0;
  for (std::byte const byte : key.bytes) number = number << 8 | std::to_integer<U64>(byte);
  return number;
}

/// From 16 to `rowFormat.maxRowSize` bytes: the key's number, the write's version, a pattern.
inline std::vector<std::byte> rowOf(U64 number, U64 version) {
  auto const size =
      static_cast<std::size_t>(16 + (number * 7 + version * 13) % (rowFormat.maxRowSize - 15));
  std::vector<std::byte> row(size);
  std::memcpy(row.data(), &number, 8);
  std::memcpy(row.data() + 8, &version, 8);
  for (std::size_t i = 16; i != size; ++i) row[i] = std::byte(number * 31 + version * 7 + i);
  return row;
}

struct RowOf {
  U64 number;
  U64 version;
  bool operator==(RowOf const&) const = default;
};

/// The key and version of a row that is whole, or nothing.
inline std::optional<RowOf> parseRow(std::span<std::byte const> row) {
  if (row.size() < 16) return std::nullopt;
  RowOf parsed{};
  std::memcpy(&parsed.number, row.data(), 8);
  std::memcpy(&parsed.version, row.data() + 8, 8);
  if (rowOf(parsed.number, parsed.version) != std::vector(row.begin(), row.end())) {
    return std::nullopt;
  }
  return parsed;
}

/// Keeps a copy of what it was last given.
struct Copy : Pondo::RowSink {
  void take(std::span<std::byte const> row) override { bytes.assign(row.begin(), row.end()); }
  std::vector<std::byte> bytes;
};

/// The version of each row, as lookups find it; a row that is not whole fails the test.
inline std::optional<U64> versionIn(Pondo::Table const& table, U64 number) {
  Copy copy;
  if (!table.lookup(NumberKey(number).key(), copy)) return std::nullopt;
  std::optional<RowOf> const row = parseRow(copy.bytes);
  EXPECT_TRUE(row && row->number == number) << "row of key " << number << " is not whole";
  return row ? std::optional(row->version) : std::nullopt;
}

/// Walks the whole table: each key's number and version, in walk order.
inline std::vector<RowOf> walk(Pondo::Table const& table) {
  std::vector<RowOf> walked;
  Pondo::Cursor cursor;
  Copy copy;
  while (table.next(cursor, copy)) {
    std::optional<RowOf> const row = parseRow(copy.bytes);
    EXPECT_TRUE(row && row->number == numberOf(cursor.key()));
    if (row) walked.push_back(*row);
  }
  return walked;
}

/// What a reader has been told: for each key it heard of, the version that it then looked up.
struct Follower : Pondo::KeyListener {
  explicit Follower(Pondo::Table const* followed = nullptr) : table(followed) {}

  void onKey(Pondo::Key key) override {
    U64 const number = numberOf(key);
    ++told;
    if (std::optional<U64> const version = versionIn(*table, number)) {
      rows[number] = *version;
    } else {
      rows.erase(number);
    }
  }

  /// Polls until the reader has nothing more to report.
  void catchUp(Pondo::Table& reader, U32 budget = 1000) {
    while (reader.poll(*this, budget)) {
    }
  }

  Pondo::Table const* table;
  std::map<U64, U64> rows;
  U64 told = 0;
};

/// A directory of the test's own, removed with all it holds.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tables-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { std::filesystem::remove_all(path_); }

  std::string const& path() const { return path_; }
  std::string operator/(std::string const& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Lets the process open no descriptor for as long as it lives, not even one that it closes.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit const none{0, saved_.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  NoFreeDescriptor(NoFreeDescriptor const&) = delete;
  ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

  /// The sanitizers check memory through pipes of their own, which such a process cannot make.
  static bool possible() {
#ifdef __SANITIZE_ADDRESS__
    return false;
#else
    return true;
#endif
  }

 private:
  rlimit saved_{};
};

/// Until `holds()`, or fails after `seconds`, which bound a wait that should end far sooner.
inline bool waitUntil(std::function<bool()> const& holds, int seconds = 60) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::sched_yield();
  }
  return true;
}

/// A child process that runs `body` and exits with what it answers, or 99 on an error.
class Child {
 public:
  explicit Child(std::function<int()> const& body) : pid_(::fork()) {
    if (pid_ != 0) return;
    int status = 99;
    try {
      status = body();
    } catch (std::exception const& error) {
      std::fprintf(stderr, "child: %s\n", error.what());
    }
    std::fflush(stderr);
    ::_exit(status);
  }
  Child(Child const&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  pid_t pid() const { return pid_; }

  /// The child's exit status, or 128 and the signal that ended it.
  int wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  /// The same, or -1 if the child has not ended within `seconds`.
  int waitFor(int seconds) {
    int status = 0;
    if (pid_ <= 0 ||
        !waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) {
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void kill() { ::kill(pid_, SIGKILL); }

 private:
  pid_t pid_;
};

/// What `body` answers when run by a user whom permissions bind: this process where it is not
/// root, or else a child that has become nobody. Nothing where no such user can be had.
inline std::optional<std::string> asUnprivileged(std::function<std::string()> const& body) {
  if (::geteuid() != 0) return body();
  passwd const* const nobody = ::getpwnam("nobody");
  int said[2];
  if (nobody == nullptr || ::pipe(said) != 0) return std::nullopt;
  uid_t const user = nobody->pw_uid;
  gid_t const group = nobody->pw_gid;
  Child child([&] {
    ::close(said[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0) {
      return 1;
    }
    std::string const answer = body();
    return ::write(said[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size())
               ? 0
               : 2;
  });
  ::close(said[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t count; (count = ::read(said[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(said[0]);
  int const status = child.wait();
  if (status == 1) return std::nullopt;
  EXPECT_EQ(status, 0) << "the unprivileged child failed";
  return answer;
}

}  // namespace Testing
