// Each store replaced, filled and read in the same random order of tunnels.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <memory>

#include "Bench.h"
#include "Contenders.h"

namespace Bench {
namespace {

constexpr U64 fillSeed = 1;
constexpr U64 changeSeed = 2;

/// One store of each kind and size, filled with `rows` tunnels, kept from one benchmark to the
/// next, so that their runs can be interleaved.
template <typename Store>
Store& filled(U64 rows) {
  static std::map<U64, std::unique_ptr<Store>> stores;
  std::unique_ptr<Store>& store = stores[rows];
  if (!store) {
    store = std::make_unique<Store>(rows);
    for (U64 const index : shuffled(rows, fillSeed)) store->write(entryOf(index, 0));
  }
  return *store;
}

/// Every row replaced in turn, each time by a new version.
template <typename Store>
void replacing(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  Store& store = filled<Store>(rows);
  std::vector<U64> const order = shuffled(rows, changeSeed);
  std::size_t next = 0;
  U32 version = 1;
  Counted counted;
  for (auto _ : state) {
    store.write(entryOf(order[next], version));
    if (++next == order.size()) next = 0, ++version;
  }
  counted.report(state);
}

template <typename Store>
void lookingUp(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  Store const& store = filled<Store>(rows);
  std::vector<U64> const order = shuffled(rows, changeSeed);
  std::size_t next = 0;
  Counted counted;
  for (auto _ : state) {
    LdpTunnelTableEntry const entry = store.read(tunnelOf(order[next]));
    benchmark::DoNotOptimize(entry.viaCount());
    if (++next == order.size()) next = 0;
  }
  counted.report(state);
}

/// A new, empty store filled with every row; its making is not timed.
template <typename Store>
void filling(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  std::vector<U64> const order = shuffled(rows, fillSeed);
  for (auto _ : state) {
    auto store = std::make_unique<Store>(rows);
    auto const start = std::chrono::steady_clock::now();
    for (U64 const index : order) store->write(entryOf(index, 0));
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
  }
  state.counters[operationsCounter] = static_cast<double>(rows);
}

/// The memory file system's pages that a full table takes, per tunnel.
void sharing(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  Library const& store = filled<Library>(rows);
  for (auto _ : state) benchmark::DoNotOptimize(store.sharedBytes());
  state.counters["bytesPerTunnel"] =
      static_cast<double>(store.sharedBytes()) / static_cast<double>(rows);
}

/// What the reader does for each change that it hears of, in a table of `rows`.
void following(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  constexpr U64 changes = 1000;
  Library& store = filled<Library>(rows);
  struct Watcher : Tunnel::TunnelTable::LdpTunnelTable::NotifieeConst {
    void onEntry(TunnelId const& key) override {
      benchmark::DoNotOptimize(notifier()->entry(key).viaCount());
      ++heard;
    }
    U64 heard = 0;
  } watcher;
  watcher.notifierIs(store.reader());
  watcher.isRegisteredNotifieeIs(true);
  auto const catchUp = [&](U64 expected) {
    while (watcher.heard < expected) store.readerManager().dispatch();
  };
  // What the reader has not yet told of, it tells a new watcher of first.
  for (pollfd ready{store.readerManager().fileDescriptor(), POLLIN, 0}; ::poll(&ready, 1, 0) > 0;) {
    store.readerManager().dispatch();
  }
  std::vector<U64> const order = shuffled(rows, changeSeed);
  std::size_t next = 0;
  U32 version = 1000;
  for (auto _ : state) {
    for (U64 change = 0; change != changes; ++change) {
      store.write(entryOf(order[next], ++version));
      next = (next + 1) % order.size();
    }
    U64 const expected = watcher.heard + changes;
    auto const start = std::chrono::steady_clock::now();
    catchUp(expected);
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
  }
  watcher.isRegisteredNotifieeIs(false);
  state.counters[operationsCounter] = static_cast<double>(changes);
}

/// A walk of the reader's rows, per row.
void walking(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  Library const& store = filled<Library>(rows);
  for (auto _ : state) {
    U64 walked = 0;
    for (auto entry = store.reader()->entryIteratorConst(); entry; ++entry) ++walked;
    if (walked != rows) state.SkipWithError("the walk missed rows");
  }
  state.counters[operationsCounter] = static_cast<double>(rows);
}

/// `entryDelAll` of a full table, per row.
void removingAll(benchmark::State& state) {
  auto const rows = static_cast<U64>(state.range(0));
  for (auto _ : state) {
    Library store(rows);
    for (U64 index = 1; index <= rows; ++index) store.write(entryOf(index, 0));
    auto const start = std::chrono::steady_clock::now();
    store.writer().entryDelAll();
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
  }
  state.counters[operationsCounter] = static_cast<double>(rows);
}

template <typename Store>
void registerStore(U64 rows, char const* size) {
  std::string const suffix = std::string(size) + "/" + Store::name;
  Bench::measure("replace " + suffix, replacing<Store>)->Arg(static_cast<int64_t>(rows));
  Bench::measure("lookup " + suffix, lookingUp<Store>)->Arg(static_cast<int64_t>(rows));
}

template <typename Store>
void registerFill(U64 rows, char const* size) {
  Bench::measure("fill " + std::string(size) + "/" + Store::name, filling<Store>)
      ->Arg(static_cast<int64_t>(rows))
      ->UseManualTime()
      ->Iterations(3);
}

}  // namespace

void registerStores() {
  for (auto const& [rows, size] :
       {std::pair<U64, char const*>{100'000, "100k"}, {1'000'000, "1M"}}) {
    registerStore<Library>(rows, size);
    registerStore<Lmdb>(rows, size);
    registerStore<LockedMap>(rows, size);
    registerStore<Limit>(rows, size);
    auto const arg = static_cast<int64_t>(rows);
    std::string const named = std::string(size) + "/this library";
    Bench::measure("follow " + named, following)->Arg(arg)->UseManualTime();
    Bench::measure("walk " + named, walking)->Arg(arg);
    Bench::measure("delete all " + named, removingAll)->Arg(arg)->UseManualTime()->Iterations(1);
    if (rows == 100'000) {
      Bench::measure("memory 100k/this library", sharing)
          ->Arg(static_cast<int64_t>(rows))
          ->Iterations(1);
    }
  }
  registerFill<Library>(100'000, "100k");
  registerFill<Lmdb>(100'000, "100k");
  registerFill<LockedMap>(100'000, "100k");
  registerFill<Limit>(100'000, "100k");
}

}  // namespace Bench
