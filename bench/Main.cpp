// Runs every benchmark, each several times, and prints one table of their medians and of the
// ratios between contenders of the same run.
//
//   tunnel-bench [Google Benchmark's flags]      e.g. --benchmark_repetitions=9
//   tunnel-bench --steady                        only replaces and looks up, between two marks
//                                                that a system-call trace can find

#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "Bench.h"
#include "Contenders.h"

namespace {

// Starts at zero before any constructor of a global runs, so their allocations count as well.
// Users take the difference of two readings.
std::size_t allocated = 0;

}  // namespace

// Replaces the global form, which the default `new[]` calls too. An allocation is counted before
// `malloc` is tried, so a failing one counts as well. A size of zero asks for one byte, because
// `malloc(0)` may return null, which would be taken here for a lack of memory.
void* operator new(std::size_t size) {
  ++allocated;
  if (void* const memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Both forms must go to `free`, as the memory came from `malloc`; a null pointer is fine for
// `free`.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// `Counted` reads this before and after a benchmark's loop, and `steady` around its own.
std::size_t Bench::allocations() { return allocated; }

namespace {

/// Keeps the median of each benchmark, by its registered name; with a single repetition, the run.
class Medians : public benchmark::BenchmarkReporter {
 public:
  struct Figure {
    // For a benchmark with manual time this is the time that it set itself, which may be a
    // percentile and not a duration of the loop.
    double nanoseconds;  // per iteration
    std::map<std::string, double> counters;
  };

  // Returning true lets the run go on; false would stop it before the first benchmark.
  bool ReportContext(Context const&) override { return true; }

  // The library hands over the single runs of a benchmark before their aggregates. The first run
  // is kept for the case that no median follows, and a median then overwrites it.
  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& run : runs) {
      // An errored run leaves no figure, so that a benchmark without any other shows "-" in the
      // table and gets no verdict.
      if (run.error_occurred) {
        std::fprintf(stderr,
                     "%s: %s\n",
                     run.run_name.function_name.c_str(),
                     run.error_message.c_str());
        continue;
      }
      bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Drops the other aggregates, such as the mean and the standard deviation.
      if (!median && run.run_type == Run::RT_Aggregate) continue;
      // Later single runs must not replace what is already kept.
      if (!median && figures_.count(run.run_name.function_name) != 0) continue;
      // The adjusted time is per iteration in the benchmark's own unit, and the multiplier is how
      // many of these units make a second: 12 us gives 12 * 1e9 / 1e6 = 12,000 ns.
      Figure figure{
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit),
          {}};
      for (auto const& [name, counter] : run.counters) figure.counters[name] = counter.value;
      figures_[run.run_name.function_name] = figure;
      std::fprintf(stderr,
                   "  %-44s %12.1f ns\n",
                   run.run_name.function_name.c_str(),
                   figure.nanoseconds);
    }
  }

  /// Per operation, in nanoseconds.
  std::optional<double> time(std::string const& name) const {
    auto const found = figures_.find(name);
    if (found == figures_.end()) return std::nullopt;
    // Without the counter an iteration is one operation. With it, a batch of 1,000 that takes
    // 50,000 ns comes out as 50 ns.
    double operations = 1;
    if (auto const counted = found->second.counters.find(Bench::operationsCounter);
        counted != found->second.counters.end()) {
      operations = counted->second;
    }
    return found->second.nanoseconds / operations;
  }

  // Nothing returned means not measured, which differs from a measured zero: the line on
  // allocations is met by zero but gets no verdict without a figure.
  std::optional<double> counter(std::string const& name, std::string const& counter) const {
    auto const found = figures_.find(name);
    if (found == figures_.end()) return std::nullopt;
    auto const value = found->second.counters.find(counter);
    if (value == found->second.counters.end()) return std::nullopt;
    return value->second;
  }

 private:
  std::map<std::string, Figure> figures_;
};

std::string processor() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    // Skips the colon and the blank after it. Where the file can't be read or has no such line,
    // the loop ends and the fallback is returned.
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  }
  return "an unknown processor";
}

// `pattern` must hold exactly one conversion, for a double. Text beyond 63 characters is cut off.
std::string format(char const* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Picks the unit by size: 9,999 stays "9999 ns", 12,340 becomes "12.3 us" and 2,500,000 becomes
// "2.50 ms". Anything below half a nanosecond prints as "0 ns".
std::string duration(std::optional<double> nanoseconds) {
  if (!nanoseconds) return "-";
  if (*nanoseconds >= 1e6) return format("%.2f ms", *nanoseconds / 1e6);
  if (*nanoseconds >= 1e4) return format("%.1f us", *nanoseconds / 1e3);
  return format("%.0f ns", *nanoseconds);
}

/// One line of the table: four contenders' medians, the ratio that the target is about, and
/// whether it holds.
struct Line {
  std::string measure;
  // By column, in the order library, LMDB, locked map, limit; a shorter list leaves the rest
  // blank.
  std::vector<std::string> figures;
  std::string ratio;
  std::string target;
  // Empty when the line has no target or a figure that it needs is missing.
  std::optional<bool> met;
};

void print(std::vector<Line> const& lines) {
  std::printf("%-34s %10s %10s %10s %10s   %-38s %-26s %s\n",
              "measure",
              "library",
              "LMDB",
              "locked map",
              "limit",
              "ratio",
              "target",
              "");
  for (Line const& line : lines) {
    std::printf("%-34s", line.measure.c_str());
    for (std::size_t column = 0; column != 4; ++column) {
      std::printf(" %10s", column < line.figures.size() ? line.figures[column].c_str() : "");
    }
    // Tests for an empty `met` first, since reading its value is only allowed when there is one.
    char const* verdict = !line.met ? "" : *line.met ? "met" : "MISSED";
    std::printf("   %-38s %-26s %s\n", line.ratio.c_str(), line.target.c_str(), verdict);
  }
}

// Figures are found by the exact names under which the benchmarks were registered. A name changed
// on one side only raises no error: its figure becomes "-" and the verdict disappears. A benchmark
// left out by a filter looks the same.
std::vector<Line> table(Medians const& medians) {
  auto const time = [&](std::string const& name) { return medians.time(name); };
  auto const ratio = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
    // A missing figure, or a zero to divide by, spreads as an empty ratio, which `times` shows as
    // "-".
    if (!a || !b || *b == 0) return std::nullopt;
    return *a / *b;
  };
  auto const times = [](std::optional<double> value) {
    return value ? format("%.2f", *value) : "-";
  };
  std::vector<Line> lines;

  auto const stores = [&](std::string const& what, std::string const& size) {
    std::string const prefix = what + " " + size + "/";
    // This order is relied on twice: the indexes 0 to 3 below and the columns that `print` writes.
    // The names are those in the contenders' `name` constants.
    std::vector<std::optional<double>> const t = {time(prefix + "this library"),
                                                  time(prefix + "LMDB"),
                                                  time(prefix + "locked map"),
                                                  time(prefix + "limit")};
    return t;
  };
  auto const figures = [&](std::vector<std::optional<double>> const& t) {
    std::vector<std::string> shown;
    for (auto const& value : t) shown.push_back(duration(value));
    return shown;
  };

  for (std::string const size : {"100k", "1M"}) {
    auto const replace = stores("replace", size);
    // The other store's time over the library's, so above 1 the library is faster: 1,400 ns
    // against 200 ns gives 7.00. The share of the limit is the other way round, the library's time
    // over the limit's.
    auto const lmdb = ratio(replace[1], replace[0]);
    auto const map = ratio(replace[2], replace[0]);
    bool const small = size == "100k";
    Line line{"entryIs, replacing, " + size,
              figures(replace),
              times(lmdb) + "x LMDB, " + times(map) + "x map, " +
                  times(ratio(replace[0], replace[3])) + " of limit",
              small ? ">= 7x LMDB, >= 1.5x map" : ">= 5x LMDB",
              std::nullopt};
    // At 100k both ratios must hold; at 1M the map's is only shown, though its figure must still
    // exist for a verdict.
    if (lmdb && map) line.met = small ? *lmdb >= 7 && *map >= 1.5 : *lmdb >= 5;
    lines.push_back(line);

    // Filling is compared at 100k only.
    if (small) {
      auto const fill = stores("fill", size);
      auto const fillLmdb = ratio(fill[1], fill[0]);
      Line filling{"entryIs, filling a new table, " + size,
                   figures(fill),
                   times(fillLmdb) + "x LMDB, " + times(ratio(fill[2], fill[0])) + "x map",
                   ">= 1.5x LMDB",
                   std::nullopt};
      if (fillLmdb) filling.met = *fillLmdb >= 1.5;
      lines.push_back(filling);
    }

    auto const lookup = stores("lookup", size);
    auto const lookupLmdb = ratio(lookup[1], lookup[0]);
    Line looking{"entry(key) on a key shadow, " + size,
                 figures(lookup),
                 times(lookupLmdb) + "x LMDB, " + times(ratio(lookup[2], lookup[0])) + "x map, " +
                     times(ratio(lookup[0], lookup[3])) + " of limit",
                 small ? ">= 2x LMDB" : ">= 1.8x LMDB",
                 std::nullopt};
    if (lookupLmdb) looking.met = *lookupLmdb >= (small ? 2 : 1.8);
    lines.push_back(looking);
  }

  // A figure and its share of what it is measured against, which may be at most `most`.
  auto const atMost = [&](std::string measure,
                          std::string shown,
                          std::optional<double>
                              share,
                          std::string const& against,
                          std::string target,
                          double most) {
    // The one figure stands in the library's column, even where it is no time, as with the bytes
    // per tunnel.
    Line line{std::move(measure),
              {std::move(shown)},
              times(share) + against,
              std::move(target),
              std::nullopt};
    // The bound itself still passes: 6 us against a pipe's 4 us is a share of 1.5, and meets the
    // target of 1.5.
    if (share) line.met = *share <= most;
    lines.push_back(line);
  };

  auto const wake = time("wake-up/this library");
  auto const pipe = time("wake-up/pipe");
  atMost("entryIs to onEntry in another process",
         duration(wake),
         ratio(wake, pipe),
         " of a pipe's " + duration(pipe),
         "<= 1.5 of a pipe",
         1.5);

  // A writer's pace through a burst while readers follow it, as a share of its pace alone.
  auto const alone = time("burst/0 readers");
  // A `least` of 0 marks a line that is shown without a verdict.
  for (auto const& [readers, least, target] : {std::tuple<int, double, char const*>{1, 0, ""},
                                               {4, 0, ""},
                                               {16, 0.5, ">= 0.5 of its pace alone"},
                                               {32, 1.0 / 3, ">= 1/3 of its pace alone"}}) {
    auto const with = time("burst/" + std::to_string(readers) + " readers");
    // Pace is the inverse of time, so the time alone goes on top: 200 ns alone and 400 ns with
    // readers give 0.50 of the pace.
    auto const pace = ratio(alone, with);
    Line line{
        "a burst, " + std::to_string(readers) + " readers following",
        {with ? format("%.2f M/s", 1e3 / *with) : "-"},
        times(pace) + " of its pace alone, " + (alone ? format("%.2f M/s", 1e3 / *alone) : "-"),
        target,
        std::nullopt};
    if (pace && least > 0) line.met = *pace >= least;
    lines.push_back(line);
  }

  // How late readers hear of changes, beside the pace that the writer kept.
  for (auto const& [rate, shown, p99] : {std::tuple<int, char const*, double>{1'000, "1,000", 1e6},
                                         {20'000, "20,000", 1e6},
                                         {200'000, "200,000", 1e7}}) {
    for (int const readers : {1, 4, 16}) {
      // Must spell the name as `registerDelays` does, with the plain rate; `shown` is for the
      // label only.
      std::string const name =
          "delay/" + std::to_string(rate) + " a second/" + std::to_string(readers) + " readers";
      auto const median = time(name);
      // `delayAtPace` leaves this counter in nanoseconds already, so it compares directly with the
      // median.
      auto const tail = medians.counter(name, "p99");
      auto const pace = medians.counter(name, "pace");
      bool const steady = rate != 200'000;
      Line line{
          std::string("delay at ") + shown + "/s, " + std::to_string(readers) + " readers",
          {duration(median)},
          "p50; p99 " + duration(tail) + ", writer at " + (pace ? format("%.0f/s", *pace) : "-"),
          steady ? "p50 <= 150 us, p99 <= 1 ms" : "p99 <= 10 ms, pace kept",
          std::nullopt};
      if (median && tail && pace) {
        // The two lower rates are judged by both percentiles, and their pace is only printed. At
        // 200,000 the median isn't judged, but the writer must have kept 95% of the rate, 190,000
        // changes a second; otherwise short delays could come from a writer that fell behind.
        line.met = steady ? *median <= 150e3 && *tail <= p99 : *tail <= p99 && *pace >= 0.95 * rate;
      }
      lines.push_back(line);
    }
  }
  for (int const readers : {1, 4, 16}) {
    auto const after = time("delay/after a burst/" + std::to_string(readers) + " readers");
    Line line{"after a burst of 100k, " + std::to_string(readers) + " readers",
              {duration(after)},
              "until every reader holds the last versions",
              "<= 15 ms",
              std::nullopt};
    // 15e6 ns are the 15 ms of the target. The time runs from the writer's last change to the last
    // reader's message.
    if (after) line.met = *after <= 15e6;
    lines.push_back(line);
  }
  std::string const slowListener = "delay/a slow listener after a burst/30000 a second";
  // Here the benchmark's time is the 99th percentile and the median is a counter, the reverse of
  // the steady lines above.
  auto const slow = time(slowListener);
  auto const slowMedian = medians.counter(slowListener, "p50");
  auto const slowPace = medians.counter(slowListener, "pace");
  Line listening{"listener of 20 us, 60%, 3 s on",
                 {duration(slow)},
                 "p99 after a burst of 20k; p50 " + duration(slowMedian) + ", writer at " +
                     (slowPace ? format("%.0f/s", *slowPace) : "-"),
                 "p99 <= 10 ms",
                 std::nullopt};
  if (slow) listening.met = *slow <= 10e6;
  lines.push_back(listening);
  auto const mounting = time("delay/mounting into a busy table");
  Line mount{"mounting into 100k rows, 1,000/s",
             {duration(mounting)},
             "until the reader holds every row",
             "<= 300 ms",
             std::nullopt};
  if (mounting) mount.met = *mounting <= 300e6;
  lines.push_back(mount);

  // A size and not a time, so it comes from a counter. The 268 in the text is typed in, while the
  // ratio uses `recordBytes`; a change of the record has to reach both.
  auto const bytes = medians.counter("memory 100k/this library", "bytesPerTunnel");
  atMost("shared memory per tunnel",
         bytes ? format("%.0f B", *bytes) : "-",
         ratio(bytes, Bench::recordBytes),
         " of its 268-byte record",
         "<= 1.6 of its record",
         1.6);

  auto const build = time("static entry/build and copy");
  auto const memcpy = time("static entry/memcpy");
  atMost("static entry, three vias: build, copy",
         duration(build),
         ratio(build, memcpy),
         " of a memcpy's " + duration(memcpy),
         "<= 0.1 of a memcpy",
         0.1);

  // Both figures are divided by their operations before the comparison, so batches of different
  // sizes can still be set against each other.
  auto const sync = time("nexthops 100k/first synchronisation");
  auto const fill = time("nexthops 100k/fill");
  atMost("nexthops 100k: first sync, per row",
         duration(sync),
         ratio(sync, fill),
         " of filling it, " + duration(fill),
         "<= 4 of filling it",
         4);
  // Compared with the same plain fill as the line above, so that the share shows what a peer that
  // lags adds.
  auto const marked = time("nexthops 100k/fill, the peer behind");
  atMost("nexthops 100k: filled, peer behind",
         duration(marked),
         ratio(marked, fill),
         " of filling it, " + duration(fill),
         "<= 3 of filling it",
         3);

  // Work that should follow the changes, or the rows, and not the table's size.
  for (auto const& [what, name, target] :
       {std::tuple<char const*, char const*, char const*>{"reader, per change heard",
                                                          "follow",
                                                          "follows the changes"},
        {"walk, per row", "walk", "linear in the rows"},
        {"entryDelAll, per row", "delete all", "linear in the rows"}}) {
    auto const small = time(std::string(name) + " 100k/this library");
    auto const large = time(std::string(name) + " 1M/this library");
    // The table grows tenfold between the two. A cost per row that doesn't depend on the size
    // gives about 1, while work that went over the whole table for each row would give about 10;
    // the bound of 2 leaves room for slower memory access in the larger table.
    auto const growth = ratio(large, small);
    Line line{std::string(what) + ", 100k",
              {duration(small)},
              duration(large) + " at 1M: " + times(growth) + "x",
              std::string(target) + ": <= 2x",
              std::nullopt};
    if (growth) line.met = *growth <= 2;
    lines.push_back(line);
  }

  auto const allocations = [&](std::string const& name) {
    auto const value = medians.counter(name, "allocations");
    return value ? format("%.2f", *value) : "-";
  };
  auto const replacing = medians.counter("replace 100k/this library", "allocations");
  auto const looking = medians.counter("lookup 100k/this library", "allocations");
  Line allocating{"allocations per replace",
                  {allocations("replace 100k/this library")},
                  "per lookup: " + allocations("lookup 100k/this library"),
                  "none",
                  std::nullopt};
  // Compares the unrounded averages with zero. One allocation in a million iterations would print
  // as "0.00" and still miss.
  if (replacing && looking) allocating.met = *replacing == 0 && *looking == 0;
  lines.push_back(allocating);
  return lines;
}

// Writes version 1 over the version 0 of the fill. Not inlined, so the loop stays a function of
// its own, as in `lookUpAll`.
[[gnu::noinline]] void replaceAll(Bench::Library& library, std::vector<U64> const& order) {
  for (U64 const index : order) library.write(Bench::entryOf(index, 1));
}

// Adding up the vias makes use of every entry read, so the lookups can't be dropped as having no
// effect.
[[gnu::noinline]] U64 lookUpAll(Bench::Library const& library, std::vector<U64> const& order) {
  U64 vias = 0;
  for (U64 const index : order) vias += library.read(Bench::tunnelOf(index)).viaCount();
  return vias;
}

/// Replaces and looks up a full table between two marks that a system-call trace shows.
int steady() {
  constexpr U64 rows = 100'000;
  Bench::Library library(rows);
  for (U64 const index : Bench::shuffled(rows, 1)) library.write(Bench::entryOf(index, 0));
  // Another seed than the fill's, so that the replaces don't follow the order in which the rows
  // were written. Made before the count is read, as the vector allocates.
  std::vector<U64> const order = Bench::shuffled(rows, 2);
  // The first replace after a fill finds no free block, and takes one more from the file; the
  // reader's first lookup after the file grew maps it anew.
  library.write(Bench::entryOf(order.back(), 1));
  (void)library.read(Bench::tunnelOf(order.back()));
  // Read after the warm-up above, so what the first replace and the first lookup allocate stays
  // out of the figure.
  std::size_t const before = Bench::allocations();
  ::prctl(PR_SET_NAME, "steady-begin");
  replaceAll(library, order);
  U64 const vias = lookUpAll(library, order);
  ::prctl(PR_SET_NAME, "steady-end");
  // Each entry has three vias, so 300,000 vias mean 100,000 lookups; the number comes from the
  // entries read and not from the loop's length.
  std::printf("%zu allocations in %llu replaces and %llu lookups\n",
              Bench::allocations() - before,
              static_cast<unsigned long long>(rows),
              static_cast<unsigned long long>(vias / 3));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken only as the sole argument, and before Google Benchmark is set up, so none of its own
  // work falls between the marks.
  if (argc == 2 && std::string_view(argv[1]) == "--steady") return steady();

  // By default each benchmark runs nine times, in an order that mixes the contenders, so that a
  // machine that is busier at one time than at another weighs on all of them.
  std::vector<char*> arguments(argv, argv + argc);
  // `arguments` holds pointers into these two strings, so they must live, unchanged, until
  // `Initialize` has read them.
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  auto const given = [&](std::string_view flag) {
    return std::ranges::any_of(arguments, [&](char* argument) {
      // Compares the beginning only, so `--benchmark_repetitions=3` counts as given and the
      // default of nine isn't added.
      return std::string_view(argument).starts_with(flag);
    });
  };
  // The delay benchmarks set three repetitions for themselves, which takes precedence over this
  // flag.
  if (!given("--benchmark_repetitions")) arguments.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) arguments.push_back(interleaving.data());
  // Counted after the defaults are added, or `Initialize` wouldn't see them.
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());

  // Registration has to come before the run, which picks from what is registered by then.
  Bench::registerStores();
  Bench::registerValues();
  Bench::registerProcesses();
  Bench::registerDelays();

  std::printf(
      "TunnelModel against its peers: 100,000 LDP tunnels with three vias each (268-byte "
      "records),\n"
      "keys in random order. Medians of the runs; ratios within this run.\n"
      "Machine: %s, %u cores\n\n",
      processor().c_str(),
      std::thread::hardware_concurrency());
  // Standard output is buffered when it goes to a file or a pipe; this brings the heading out
  // before the long run and its progress lines on the standard error.
  std::fflush(stdout);
  Medians medians;
  // Passing `medians` replaces the usual console report, so the table below is the only result on
  // the standard output.
  benchmark::RunSpecifiedBenchmarks(&medians);
  std::printf("\n");
  print(table(medians));
  benchmark::Shutdown();
  return 0;
}
