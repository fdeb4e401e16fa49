// How late readers in other processes hear of changes: at a steady pace, after a burst, when one
// mounts into a table that changes meanwhile, and when one whose listener is slow follows a steady
// writer after a burst. A change's delay runs from just before its `entryIs` until a reader's
// `onEntry` tells of it or of a later version of its row, which is what a forwarding agent needs
// to stop using the old one.

#include <poll.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tunnel/table/TunnelTable.h>

#include "Bench.h"
#include "Children.h"
#include "Contenders.h"

namespace Bench {
namespace {

using namespace Tunnel::TunnelTable;

/// Change `c` of a run writes tunnel `c % rows + 1` at version `c / rows + 1`, in its IGP metric;
/// the table starts with every row at version 0.
struct Plan {
  U32 rows;
  U64 changes;

  U64 index(U64 change) const { return change % rows + 1; }
  U32 version(U64 change) const { return static_cast<U32>(change / rows + 1); }
  U64 change(U64 index, U32 version) const { return U64{version - 1} * rows + index - 1; }
};

/// What a reader's child process hears, in a plain poll-and-`dispatch()` loop on a key shadow of
/// its own entity manager. It notes the delay of each change as it hears of it or of a later
/// version, says on `ready` when it has heard of every row once, and on `done` when it has heard
/// of every change; each message is the time of saying it. Each key that it hears of then takes
/// it `work` nanoseconds more, as a forwarding agent's programming of a route would.
class Follower : public LdpTunnelTable::NotifieeConst {
 public:
  Follower(Plan plan, Shared<U64> const& written, float* delays, int ready, int done, U64 work = 0)
      : plan_(plan),
        written_(written),
        delays_(delays),
        ready_(ready),
        done_(done),
        work_(work),
        heard_(plan.rows, 0),
        seen_(plan.rows, false) {}

  void onEntry(TunnelId const& key) override {
    U64 const heardAt = now();
    note(key, heardAt);
    while (now() - heardAt < work_) {
    }
  }

 private:
  void note(TunnelId const& key, U64 heardAt) {
    U64 const index = key.tunnelIndex();
    auto const table = notifier();
    if (index == 0 || index > plan_.rows || !table->entryHas(key)) return;
    U32 const version = table->entry(key).igpMetric();
    if (!seen_[index - 1]) {
      seen_[index - 1] = true;
      if (++rowsSeen_ == plan_.rows) put(ready_, &heardAt, sizeof heardAt);
    }
    for (U32& known = heard_[index - 1]; known < version; ++known) {
      U64 const change = plan_.change(index, known + 1);
      if (change >= plan_.changes) break;
      // The writer stored the time before it published the version that was just read.
      delays_[change] = static_cast<float>(heardAt - written_[change]);
      if (++changesHeard_ == plan_.changes) put(done_, &heardAt, sizeof heardAt);
    }
  }

  Plan plan_;
  Shared<U64> const& written_;
  float* delays_;
  int ready_;
  int done_;
  U64 work_;
  std::vector<U32> heard_;  // by tunnel index less one: the last version told of
  std::vector<bool> seen_;
  U32 rowsSeen_ = 0;
  U64 changesHeard_ = 0;
};

/// Mounts a key shadow of the LDP table in `directory` and follows it until killed.
[[noreturn]] void follow(std::string const& directory, Follower& follower) {
  auto const manager = Vessra::entityManagerFactory(directory);
  TunnelTableMounter const mounter{ZavPondo::Mount(manager)};
  auto const table =
      boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
  follower.notifierIs(table);
  follower.isRegisteredNotifieeIs(true);
  for (;;) {
    pollfd wake{manager->fileDescriptor(), POLLIN, 0};
    ::poll(&wake, 1, -1);
    manager->dispatch();
  }
}

/// Waits for one time from each of `count` readers, at most `patience` nanoseconds in all.
std::vector<U64> hear(Pipe const& pipe, std::size_t count, U64 patience) {
  std::vector<U64> times;
  U64 const giveUp = now() + patience;
  while (times.size() != count) {
    U64 const at = now();
    if (at >= giveUp) throw std::runtime_error("a reader did not hear every change in time");
    pollfd readable{pipe.in(), POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>((giveUp - at) / 1'000'000 + 1)) <= 0) continue;
    U64 time = 0;
    get(pipe.in(), &time, sizeof time);
    times.push_back(time);
  }
  return times;
}

/// How a run's writer goes: its first `burst` changes as fast as it can, and the rest `rate` a
/// second, or as fast as it can (0).
struct Pace {
  double rate = 0;
  U64 burst = 0;
};

/// What one run of a writer and its readers showed.
struct Outcome {
  std::vector<float> delays;  // of every change to every reader, in nanoseconds
  std::vector<U64> written;   // when each change was made
  double pace = 0;            // changes a second that the writer kept
  U64 paced = 0;              // when the writer took up its rate, after the burst
  U64 lastWritten = 0;        // when the writer had made its last change
  U64 lastHeard = 0;          // when the last reader had heard of every change
};

constexpr U64 patience = 30'000'000'000;

/// `plan.changes` changes to a table of `plan.rows` rows at `pace`, while `readers` readers follow,
/// each having heard of every row before the first, and each listener taking `work` nanoseconds
/// for each key that it hears of.
Outcome run(Plan plan, Pace pace, std::size_t readers, U64 work = 0) {
  Library library(plan.rows);
  for (U64 index = 1; index <= plan.rows; ++index) library.write(entryOf(index, 0));
  Shared<U64> written(plan.changes);
  Shared<float> delays(readers * plan.changes);
  Pipe ready, done;
  std::vector<std::unique_ptr<Child>> children;
  for (std::size_t reader = 0; reader != readers; ++reader) {
    children.push_back(std::make_unique<Child>([&] {
      Follower follower(plan,
                        written,
                        &delays[reader * plan.changes],
                        ready.out(),
                        done.out(),
                        work);
      follow(library.directory(), follower);
    }));
  }
  hear(ready, readers, patience);

  Outcome outcome;
  U64 const start = now();
  outcome.paced = start;
  double const spacing = pace.rate > 0 ? 1e9 / pace.rate : 0;
  for (U64 change = 0; change != plan.changes; ++change) {
    if (change == pace.burst) outcome.paced = now();
    U64 const due =
        change < pace.burst
            ? 0
            : outcome.paced + static_cast<U64>(static_cast<double>(change - pace.burst) * spacing);
    U64 at = now();
    while (at < due) at = now();
    written[change] = at;
    library.write(entryOf(plan.index(change), plan.version(change)));
  }
  outcome.lastWritten = now();
  outcome.pace = static_cast<double>(plan.changes) * 1e9 /
                 static_cast<double>(std::max<U64>(outcome.lastWritten - start, 1));
  std::vector<U64> const heard = hear(done, readers, patience);
  outcome.lastHeard = *std::max_element(heard.begin(), heard.end());
  outcome.delays.assign(&delays[0], &delays[0] + delays.size());
  outcome.written.assign(&written[0], &written[0] + written.size());
  return outcome;
}

double percentile(std::vector<float>& values, double share) {
  auto const at =
      values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

/// The delays at a steady pace of `range(0)` changes a second to a table of 10,000 rows, with
/// `range(1)` readers: the median as the time, the 99th percentile and the pace kept as counters.
void delayAtPace(benchmark::State& state) {
  double const rate = static_cast<double>(state.range(0));
  auto const readers = static_cast<std::size_t>(state.range(1));
  Plan const plan{10'000, std::max<U64>(2'000, static_cast<U64>(rate / 2))};
  for (auto _ : state) {
    Outcome outcome = run(plan, {rate}, readers);
    state.SetIterationTime(percentile(outcome.delays, 0.5) * 1e-9);
    state.counters["p99"] = percentile(outcome.delays, 0.99);
    state.counters["pace"] = outcome.pace;
  }
}

/// From the end of a burst of 100,000 changes to a table of 10,000 rows until each of `range(0)`
/// readers holds the last version of every row.
void delayAfterBurst(benchmark::State& state) {
  auto const readers = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Outcome const outcome = run({10'000, 100'000}, {}, readers);
    state.SetIterationTime(static_cast<double>(outcome.lastHeard - outcome.lastWritten) * 1e-9);
    state.counters["pace"] = outcome.pace;
  }
}

/// How far behind a reader whose listener takes 20 us a key, so that it can hear 50,000 keys a
/// second, still is 3 s after a burst of 20,000 changes to a table of 2,000 rows, while the writer
/// goes on at `range(0)` changes a second: the 99th percentile of the delays of the changes made
/// from then on as the time, their median and the pace kept after the burst as counters.
void delayOfASlowListener(benchmark::State& state) {
  constexpr U64 burst = 20'000;
  constexpr U64 settled = 3'000'000'000;  // after the burst, when the delays count
  constexpr U64 measured = 1'000'000'000;
  double const rate = static_cast<double>(state.range(0));
  U64 const steady = static_cast<U64>(rate * 1e-9 * static_cast<double>(settled + measured));
  for (auto _ : state) {
    Outcome const outcome = run({2'000, burst + steady}, {rate, burst}, 1, 20'000);
    std::vector<float> late;
    for (U64 change = burst; change != outcome.written.size(); ++change) {
      if (outcome.written[change] >= outcome.paced + settled)
        late.push_back(outcome.delays[change]);
    }
    state.SetIterationTime(percentile(late, 0.99) * 1e-9);
    state.counters["p50"] = percentile(late, 0.5);
    state.counters["pace"] = static_cast<double>(steady) * 1e9 /
                             static_cast<double>(outcome.lastWritten - outcome.paced);
  }
}

/// From the start of a mount until the reader has heard of every row of a table of 100,000 rows
/// that changes 1,000 times a second meanwhile.
void mountingIntoABusyTable(benchmark::State& state) {
  constexpr U32 rows = 100'000;
  constexpr U64 spacing = 1'000'000;
  Library library(rows);
  for (U64 index = 1; index <= rows; ++index) library.write(entryOf(index, 0));
  Shared<U64> written(1);
  Shared<float> delays(1);
  for (auto _ : state) {
    Pipe ready, done;
    Pipe mounted;
    Child const reader([&] {
      Follower follower({rows, 0}, written, &delays[0], ready.out(), done.out());
      U64 const at = now();
      put(mounted.out(), &at, sizeof at);
      follow(library.directory(), follower);
    });
    U64 start = 0;
    get(mounted.in(), &start, sizeof start);
    // The writer changes a row a millisecond, and looks between changes whether the reader holds
    // every row; the changes raise no version that the reader counts.
    U64 heardAt = 0;
    for (U64 due = now(), change = 0; heardAt == 0; due += spacing, ++change) {
      while (now() < due) {
      }
      library.write(entryOf(change % rows + 1, 0));
      pollfd readable{ready.in(), POLLIN, 0};
      if (::poll(&readable, 1, 0) == 1) get(ready.in(), &heardAt, sizeof heardAt);
      if (now() - start > patience) throw std::runtime_error("the reader never held every row");
    }
    state.SetIterationTime(static_cast<double>(heardAt - start) * 1e-9);
  }
}

}  // namespace

void registerDelays() {
  for (int const rate : {1'000, 20'000, 200'000}) {
    for (int const readers : {1, 4, 16}) {
      Bench::measure(
          "delay/" + std::to_string(rate) + " a second/" + std::to_string(readers) + " readers",
          delayAtPace)
          ->Args({rate, readers})
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(3);
    }
  }
  for (int const readers : {1, 4, 16}) {
    Bench::measure("delay/after a burst/" + std::to_string(readers) + " readers", delayAfterBurst)
        ->Arg(readers)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3);
  }
  // 60% of what the listener can hear.
  Bench::measure("delay/a slow listener after a burst/30000 a second", delayOfASlowListener)
      ->Arg(30'000)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(3);
  Bench::measure("delay/mounting into a busy table", mountingIntoABusyTable)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(3);
}

}  // namespace Bench
