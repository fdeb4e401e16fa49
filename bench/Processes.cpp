// What crosses to another process: a change to a reader that sleeps, a burst of changes to many
// readers that follow, and a whole table to a peer that follows it over a socket.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tunnel/table/TunnelTable.h>
#include <zav/log/Connection.h>

#include "Bench.h"
#include "Children.h"
#include "Contenders.h"

namespace Bench {
namespace {

using namespace Tunnel::TunnelTable;

// A reader that has heard of a change looks for more for a third of a millisecond, and only then
// sleeps.
constexpr int rounds = 500;
constexpr auto restBeforeRound = std::chrono::microseconds(2500);  // time to fall asleep

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

/// Rounds of: wake the child by `wake`, and read the time at which it heard. The child has said
/// on `heard` that it is ready, and sleeps between rounds.
template <typename Wake>
void timeWakeUps(benchmark::State& state, Pipe const& heard, Wake wake) {
  U64 ready = 0;
  get(heard.in(), &ready, sizeof ready);
  for (auto _ : state) {
    std::vector<double> latencies;
    for (int round = 0; round != rounds; ++round) {
      std::this_thread::sleep_for(restBeforeRound);
      U64 const start = now();
      wake(round);
      U64 woken = 0;
      get(heard.in(), &woken, sizeof woken);
      latencies.push_back(static_cast<double>(woken - start) * 1e-9);
    }
    state.SetIterationTime(median(latencies));
  }
}

/// The bare wake-up: a byte down a pipe to a process asleep in poll.
void wakingByPipe(benchmark::State& state) {
  Pipe ring, heard;
  Child const child([&] {
    U64 const ready = 1;
    put(heard.out(), &ready, sizeof ready);
    for (;;) {
      pollfd wake{ring.in(), POLLIN, 0};
      ::poll(&wake, 1, -1);
      char byte = 0;
      if (::read(ring.in(), &byte, 1) != 1) return;
      U64 const woken = now();
      put(heard.out(), &woken, sizeof woken);
    }
  });
  timeWakeUps(state, heard, [&](int) {
    char const byte = 1;
    put(ring.out(), &byte, 1);
  });
}

/// A reader in another process, asleep on its entity manager's descriptor, hears `entryIs`.
void wakingByTable(benchmark::State& state) {
  constexpr U64 rows = 100'000;
  Library library(rows);
  for (U64 const index : shuffled(rows, 1)) library.write(entryOf(index, 0));
  Pipe heard;

  struct Watcher : LdpTunnelTable::NotifieeConst {
    void onEntry(TunnelId const& key) override {
      LdpTunnelTableEntry const entry = notifier()->entry(key);
      if (++told > rows) {
        U64 const woken = now();
        put(out, &woken, sizeof woken);
      } else if (told == rows) {
        put(out, &told, sizeof told);  // ready: every row heard of once
      }
      benchmark::DoNotOptimize(entry.viaCount());
    }
    int out = -1;
    U64 told = 0;
  };

  Child const child([&] {
    auto const manager = Vessra::entityManagerFactory(library.directory());
    TunnelTableMounter const mounter{ZavPondo::Mount(manager)};
    auto const table =
        boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
    Watcher watcher;
    watcher.out = heard.out();
    watcher.notifierIs(table);
    watcher.isRegisteredNotifieeIs(true);
    for (;;) {
      pollfd wake{manager->fileDescriptor(), POLLIN, 0};
      ::poll(&wake, 1, -1);
      manager->dispatch();
    }
  });
  std::vector<U64> const order = shuffled(rows, 2);
  timeWakeUps(state, heard, [&](int round) {
    library.write(entryOf(order[static_cast<std::size_t>(round) % rows], 1));
  });
}

// ---- A burst of changes, with readers following

constexpr U32 burstRows = 10'000;
constexpr U32 burstChanges = 50'000;
constexpr U64 burstMarker = burstRows + 1;  // written after each burst, untimed

/// Notes when it has heard of the first `burstRows` changes, or of the marker.
struct Counting : LdpTunnelTable::NotifieeConst {
  void onEntry(TunnelId const& key) override {
    if (++told == burstRows || key == tunnelOf(burstMarker)) heard = true;
  }
  U64 told = 0;
  bool heard = false;
};

/// Settles before a burst once it is asleep: its descriptor quiet this long after the marker.
constexpr int quietMilliseconds = 20;

/// The writer's pace through bursts of replaces in a table of 10,000 rows, while `range(0)`
/// readers in other processes follow it, each in a plain poll-and-dispatch loop on a key shadow.
/// Each burst starts once every reader has heard of the last one and has fallen asleep.
void burstWithReaders(benchmark::State& state) {
  auto const readers = static_cast<std::size_t>(state.range(0));
  Library library(burstRows);
  for (U64 index = 1; index <= burstRows; ++index) library.write(entryOf(index, 0));
  Pipe settled;
  std::vector<std::unique_ptr<Child>> children;
  for (std::size_t reader = 0; reader != readers; ++reader) {
    children.push_back(std::make_unique<Child>([&] {
      auto const manager = Vessra::entityManagerFactory(library.directory());
      TunnelTableMounter const mounter{ZavPondo::Mount(manager)};
      auto const table =
          boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
      Counting counting;
      counting.notifierIs(table);
      counting.isRegisteredNotifieeIs(true);
      for (;;) {
        pollfd wake{manager->fileDescriptor(), POLLIN, 0};
        if (::poll(&wake, 1, counting.heard ? quietMilliseconds : -1) == 0) {
          counting.heard = false;
          put(settled.out(), &counting.told, sizeof counting.told);
          continue;
        }
        manager->dispatch();
      }
    }));
  }
  auto const hearAll = [&] {
    for (std::size_t reader = 0; reader != readers; ++reader) {
      U64 told = 0;
      get(settled.in(), &told, sizeof told);
    }
  };
  hearAll();
  std::vector<U64> const order = shuffled(burstRows, 2);
  U32 version = 1;
  for (auto _ : state) {
    auto const start = std::chrono::steady_clock::now();
    for (U32 change = 0; change != burstChanges; ++change) {
      library.write(entryOf(order[change % burstRows], version + change / burstRows));
    }
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
    version += burstChanges / burstRows;
    library.write(entryOf(burstMarker, version));
    hearAll();
  }
  state.counters[operationsCounter] = static_cast<double>(burstChanges);
}

// ---- A nexthop table, followed by a peer over a socket

NexthopTunnelL3Info nexthopOf(U64 index) {
  static Tivor::IpGenAddr const source("192.0.2.1");
  static Tivor::IpGenAddr const destination("198.51.100.1");
  static Tivor::IntfId const l3("Ethernet1");
  static Tivor::IntfId const l2("Ethernet2");
  static Tivor::EthAddr const mac("00:1c:73:00:00:01");
  return {NexthopType::mpls,
          64,
          source,
          destination,
          Tivor::MplsLabelOperation::push({static_cast<U32>(16 + index % 1'000'000)}),
          Tivor::noGreKey,
          l3,
          l2,
          mac,
          TunnelCounterId(index)};
}

constexpr U64 nexthops = 100'000;

void fillNexthops(NexthopTunnelTable& table) {
  for (U64 index = 1; index <= nexthops; ++index) table.entryIs(tunnelOf(index), nexthopOf(index));
}

/// What the peer's first synchronisation is measured against.
void fillingNexthops(benchmark::State& state) {
  for (auto _ : state) {
    auto const table = nexthopTunnelTableFactory("nexthops");
    auto const start = std::chrono::steady_clock::now();
    fillNexthops(*table);
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
  }
  state.counters[operationsCounter] = static_cast<double>(nexthops);
}

/// Filling a table that a peer follows and has not read from: each row waits as one mark.
void markingNexthops(benchmark::State& state) {
  for (auto _ : state) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
      throw std::runtime_error("no socket pair");
    }
    // Room for no more than the announcement, so that every change has to wait.
    auto const link = Zav::connectionFactory(sockets[0], 1);
    auto const table = nexthopTunnelTableFactory("nexthops");
    link->publish(table);
    auto const start = std::chrono::steady_clock::now();
    fillNexthops(*table);
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
    if (link->marks() < nexthops) throw std::runtime_error("the rows did not wait as marks");
    ::close(sockets[1]);
  }
  state.counters[operationsCounter] = static_cast<double>(nexthops);
}

/// From `publish` until the peer holds every row.
void synchronisingNexthops(benchmark::State& state) {
  auto const table = nexthopTunnelTableFactory("nexthops");
  fillNexthops(*table);
  for (auto _ : state) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
      throw std::runtime_error("no socket pair");
    }
    Pipe done;
    Child const child([&] {
      ::close(sockets[0]);
      auto const link = Zav::connectionFactory(sockets[1]);
      auto const copy = nexthopTunnelTableFactory("nexthops");
      link->subscribe(copy);
      U64 const ready = 1;
      put(done.out(), &ready, sizeof ready);
      while (copy->entryCount() != nexthops) {
        pollfd wake{link->fileDescriptor(), POLLIN, 0};
        ::poll(&wake, 1, -1);
        if (!link->dispatch()) return;
      }
      put(done.out(), &ready, sizeof ready);
    });
    ::close(sockets[1]);
    auto const link = Zav::connectionFactory(sockets[0]);
    U64 signal = 0;
    get(done.in(), &signal, sizeof signal);

    auto const start = std::chrono::steady_clock::now();
    link->publish(table);
    for (;;) {
      pollfd wake[2] = {{link->fileDescriptor(),
                         static_cast<short>(POLLIN | (link->wantsWrite() ? POLLOUT : 0)),
                         0},
                        {done.in(), POLLIN, 0}};
      ::poll(wake, 2, -1);
      if ((wake[1].revents & POLLIN) != 0) break;
      link->dispatch();
    }
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
    get(done.in(), &signal, sizeof signal);
  }
  state.counters[operationsCounter] = static_cast<double>(nexthops);
}

}  // namespace

void registerProcesses() {
  Bench::measure("wake-up/pipe", wakingByPipe)->UseManualTime()->Iterations(1);
  Bench::measure("wake-up/this library", wakingByTable)->UseManualTime()->Iterations(1);
  for (int const readers : {0, 1, 4, 16, 32}) {
    Bench::measure("burst/" + std::to_string(readers) + " readers", burstWithReaders)
        ->Arg(readers)
        ->UseManualTime()
        ->Iterations(3);
  }
  Bench::measure("nexthops 100k/fill", fillingNexthops)->UseManualTime()->Iterations(3);
  Bench::measure("nexthops 100k/fill, the peer behind", markingNexthops)
      ->UseManualTime()
      ->Iterations(3);
  Bench::measure("nexthops 100k/first synchronisation", synchronisingNexthops)
      ->UseManualTime()
      ->Iterations(1);
}

}  // namespace Bench
