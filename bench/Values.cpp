// An entry of tens of kilobytes costs what its used slots cost.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <tunnel/table/TunnelTable.h>

#include "Bench.h"
#include "Workload.h"

namespace Bench {
namespace {

using Tunnel::TunnelTable::StaticTunnelTableEntry;

// Each pass fills three via slots of a fresh entry and then copies it, so the time covers both
// steps.
void buildingAStaticEntry(benchmark::State& state) {
  U64 index = 0;
  Counted counted;
  for (auto _ : state) {
    StaticTunnelTableEntry entry(tunnelOf(++index));
    entry.tepIs(parts().tep);
    for (U32 slot = 0; slot != viasPerTunnel; ++slot) {
      entry.viaIs(Tunnel::TunnelTable::ViaIndex(slot), parts().vias[slot]);
    }
    StaticTunnelTableEntry const copy(entry);
    // Once the address escapes and memory is clobbered, the compiler must assume the copy is read
    // and cannot drop it as unused.
    benchmark::DoNotOptimize(&copy);
    benchmark::ClobberMemory();
  }
  counted.report(state);
}

// The yardstick for the build above: a flat copy of the full object size, whatever slots are used.
void copyingItsBytes(benchmark::State& state) {
  // Both buffers are allocated and written before the loop, which leaves only the copy timed.
  std::vector<std::byte> const from(sizeof(StaticTunnelTableEntry), std::byte{1});
  std::vector<std::byte> to(sizeof(StaticTunnelTableEntry));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

void registerValues() {
  // Any change to the entry's size stops compilation here.
  static_assert(sizeof(StaticTunnelTableEntry) == 69'816);
  Bench::measure("static entry/build and copy", buildingAStaticEntry);
  Bench::measure("static entry/memcpy", copyingItsBytes);
}

}  // namespace Bench
