// Writes or checks a table, so that a 32-bit and a 64-bit process can be shown to share one.
//
//   pondo-peer write PATH COUNT VERSION   writes keys 0 to COUNT-1, then removes every seventh
//   pondo-peer check PATH COUNT VERSION   follows the table as a reader and checks those rows

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/Tables.h"

namespace {

using Testing::NumberKey;

bool removed(U64 number) { return number % 7 == 3; }

int write(std::string const& path, U64 count, U64 version) {
  auto const table = Pondo::Table::writer(path, Testing::rowFormat, 16);
  for (U64 number = 0; number != count; ++number) {
    table->write(NumberKey(number).key(), Testing::rowOf(number, version));
  }
  for (U64 number = 0; number < count; ++number) {
    if (removed(number)) table->remove(NumberKey(number).key(), nullptr);
  }
  return 0;
}

int check(std::string const& path, U64 count, U64 version) {
  auto const table = Pondo::Table::reader(path, Testing::rowFormat);
  Testing::Follower follower(table.get());
  follower.catchUp(*table);
  U64 wrong = 0;
  for (U64 number = 0; number != count; ++number) {
    auto const found = follower.rows.find(number);
    bool const expected = !removed(number);
    if ((found != follower.rows.end()) != expected || (expected && found->second != version)) {
      if (++wrong <= 5) std::fprintf(stderr, "key %llu is not as written\n", number);
    }
  }
  if (follower.rows.size() != count - count / 7 - (count % 7 > 3)) ++wrong;
  if (table->rows() != follower.rows.size()) ++wrong;
  std::printf("%s: %zu rows, %llu wrong\n", path.c_str(), follower.rows.size(), wrong);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s write|check PATH COUNT VERSION\n", argv[0]);
    return 2;
  }
  std::string const verb = argv[1];
  U64 const count = std::strtoull(argv[3], nullptr, 10);
  U64 const version = std::strtoull(argv[4], nullptr, 10);
  try {
    if (verb == "write") return write(argv[2], count, version);
    if (verb == "check") return check(argv[2], count, version);
  } catch (std::exception const& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 2;
}
