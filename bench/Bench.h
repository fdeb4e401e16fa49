#pragma once

// What the benchmarks share: the count of allocations, which the program's own operator new keeps,
// and the names under which they leave figures for the table.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace Bench {

/// Allocations by operator new since the program started.
std::size_t allocations();

/// A benchmark whose iteration is a batch of this many operations says so in this counter.
inline constexpr char const* operationsCounter = "operations";

inline double seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

/// Counts the allocations of a benchmark's loop, and leaves them per iteration.
class Counted {
 public:
  Counted() : before_(allocations()) {}
  void report(benchmark::State& state) const {
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations() - before_),
                                                       benchmark::Counter::kAvgIterations);
  }

 private:
  std::size_t before_;
};

/// Registers a benchmark under `name` that says so on the standard error as it first starts, so
/// that a long run shows where it is.
template <class Body>
benchmark::internal::Benchmark* measure(std::string const& name, Body body) {
  return benchmark::RegisterBenchmark(
      name.c_str(),
      [name, body, started = false](benchmark::State& state) mutable {
        if (!started) std::fprintf(stderr, "bench: %s\n", name.c_str());
        started = true;
        body(state);
      });
}

void registerStores();
void registerProcesses();
void registerDelays();
void registerValues();

}  // namespace Bench
