// Threads that each work with entities of their own, at once: what the library keeps for the
// whole process (bindings, counters, the type registry, tracing, the mount service, allocation
// accounting) serves them all. Run under ThreadSanitizer, this shows no report. The threads share
// no counted object, so reference counts stay plain (`threadSafePointers_` stays off).

#include <poll.h>

#include <atomic>
#include <barrier>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sirrel/Counters.h>
#include <tunnel/basic/TunnelRibId.h>
#include <tunnel/decap/DecapGroup.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>
#include <vantrel/Vantrel.h>
#include <zav/core/Trace.h>
#include <zavpondo/Binding.h>

#include "support/Links.h"
#include "support/Samples.h"
#include "support/Tables.h"

namespace {

using namespace Testing;

constexpr int threads = 4;
constexpr int rounds = 3;
constexpr U64 rows = 40;  // more than a table of one process starts with

LdpTunnelTableEntry ldpEntry(U64 index) {
  LdpTunnelTableEntry entry(idOf(ldpTunnel, index));
  entry.tepIs(IpGenPrefix("192.0.2." + std::to_string(index % 250) + "/32"));
  entry.viaIs(0, mplsVia(static_cast<U32>(index % 7 + 1)));
  return entry;
}

/// Tables in process memory, made, filled, read and dropped.
void makeAndDropTables(int thread) {
  auto const ldp = ldpTunnelTableFactory("ldp-" + std::to_string(thread));
  for (U64 index = 1; index <= rows; ++index) ldp->entryIs(ldpEntry(index));
  for (U64 index = 1; index <= rows; ++index) {
    EXPECT_EQ(ldp->entry(idOf(ldpTunnel, index)), ldpEntry(index));
  }
  ldp->entryDelAll();
  EXPECT_EQ(ldp->entryCount(), 0U);

  auto const input = Tunnel::Decap::configInputFactory("input");
  for (char const* name : {"a", "b", "c"}) input->decapGroupIs(name)->destinationPortIs(4789);
  EXPECT_EQ(input->decapGroupCount(), 3U);
}

/// What a reader hears of its table.
struct Watcher : LdpTunnelTable::NotifieeConst {
  explicit Watcher(Zav::Ptr<LdpTunnelTable const> const& table) {
    notifierIs(table);
    isRegisteredNotifieeIs(true);
  }
  void onEntry(TunnelId const& key) override {
    if (notifier()->entryHas(key)) {
      rows[key.value()] = notifier()->entry(key);
    } else {
      rows.erase(key.value());
    }
  }
  std::map<U64, LdpTunnelTableEntry> rows;
};

/// A writer and a reader of one table, through a manager and a mounter of the thread's own.
void mountWriteAndFollow(std::string const& directory) {
  auto const manager = Vessra::entityManagerFactory(directory);
  TunnelTableMounter const mounter{ZavPondo::Mount(manager)};
  auto const writer =
      boost::dynamic_pointer_cast<LdpTunnelTable>(mounter.mountWriter(ldpTunnelTable));
  auto const reader =
      boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  Watcher watcher(reader);
  for (U64 index = 1; index <= rows; ++index) writer->entryIs(ldpEntry(index));
  bool const heard = waitUntil([&] {
    pollfd wake{manager->fileDescriptor(), POLLIN, 0};
    ::poll(&wake, 1, 100);
    manager->dispatch();
    return watcher.rows.size() == rows;
  });
  EXPECT_TRUE(heard);
  EXPECT_EQ(watcher.rows[idOf(ldpTunnel, rows).value()], ldpEntry(rows));
  mounter.unmount(ldpTunnelTable);
  mounter.cleanup(ldpTunnelTable);
}

/// Counters of names that no other thread asks for count exactly.
void countByNewNames(int thread, int round) {
  for (U64 each = 0; each != 20; ++each) {
    std::string const name = "thread " + std::to_string(thread) + " round " +
                             std::to_string(round) + " counter " + std::to_string(each);
    U64* const counter = Sirrel::writer().counter(name);
    EXPECT_EQ(Sirrel::writer().counter(name), counter);
    U64 const start = *counter;  // the process keeps it from one run of the test to the next
    for (U64 times = 0; times <= each; ++times) Sirrel::increment(*counter);
    EXPECT_EQ(*counter - start, each + 1);
  }
}

/// An entity that follows another over a connection of the thread's own.
void streamOverOwnConnection() {
  auto const original = tunnelRibNameIdMapFactory("ribs");
  auto const copy = tunnelRibNameIdMapFactory("ribs");
  for (char const* name : {"red", "green", "blue"}) original->tunnelRibNameIs(name);
  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();
  EXPECT_EQ(copy->nameToIdCount(), 4U);
  EXPECT_EQ(copy->nameToId("blue"), original->nameToId("blue"));
}

/// An entry that has as many vias as it holds.
BgpLuPushTunnelTableEntry fullEntry() {
  BgpLuPushTunnelTableEntry entry(idOf(bgpLuPushTunnel, 1));
  for (U32 each = 0; each != ViaIndex::maxSize(); ++each) {
    entry.tunnelIdViaIs(idOf(ldpTunnel, each + 1));
  }
  return entry;
}

/// A via that does not fit goes to the ring-buffer trace, which registers the call site once.
void traceAViaThatDoesNotFit(int thread) {
  BgpLuPushTunnelTableEntry entry = fullEntry();
  entry.tunnelIdViaIs(idOf(ldpTunnel, 1000 + static_cast<U64>(thread)));
  EXPECT_EQ(entry.viaCount(), ViaIndex::maxSize());
}

TEST(Threads, EachWithEntitiesOfItsOwnShareWhatTheProcessKeeps) {
  std::atomic<int> traced = 0;
  Zav::traceSinkIs([&](Zav::TraceMessage const&) { ++traced; });
  Vantrel::TraceFile traceFile;
  Vantrel::TraceHandle traceHandle(&traceFile);
  Vantrel::defaultVantrelHandle = &traceHandle;

  std::vector<TemporaryDirectory> directories(threads);
  std::barrier start(threads);
  std::vector<std::thread> workers;
  for (int thread = 0; thread != threads; ++thread) {
    workers.emplace_back([&, thread] {
      start.arrive_and_wait();
      try {
        for (int round = 0; round != rounds; ++round) {
          Zav::traceEnabledIs("TunnelRibId", 8, true);
          Zav::traceEnabledIs("TunnelRibId", 9 + thread, round % 2 == 0);
          EXPECT_NE(Zav::typeNode("Tunnel::TunnelTable::LdpTunnelTable"), nullptr);
          makeAndDropTables(thread);
          mountWriteAndFollow(directories[thread].path());
          countByNewNames(thread, round);
          streamOverOwnConnection();
          traceAViaThatDoesNotFit(thread);
        }
      } catch (std::exception const& error) {
        ADD_FAILURE() << "thread " << thread << ": " << error.what();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  Vantrel::defaultVantrelHandle = nullptr;
  Zav::traceSinkIs(nullptr);
  for (unsigned level = 8; level != 9 + threads; ++level) {
    Zav::traceEnabledIs("TunnelRibId", level, false);
  }
  EXPECT_GT(traced.load(), 0);
  EXPECT_EQ(traceFile.lines().size(), static_cast<std::size_t>(threads * rounds));
}

// A child has only the thread that forked it, so a lock that another thread held as it forked
// would be held there for good. Each case has a thread take one of the process's locks over and
// over while the test forks children that take it once and exit.
TEST(Threads, AChildForkedWhileAnotherThreadHoldsALockOfTheProcessFindsItFree) {
  struct Case {
    char const* lock;
    std::function<void()> take;
  };
  auto const table = ldpTunnelTableFactory("forked");
  Vantrel::TraceFile traceFile;
  Vantrel::TraceHandle traceHandle(&traceFile);
  Vantrel::defaultVantrelHandle = &traceHandle;
  BgpLuPushTunnelTableEntry full = fullEntry();
  Case const cases[] = {
      {"bindings", [&] { ZavPondo::CollectionBinding::of(*table); }},
      {"counters", [] { Sirrel::writer().counter("forked"); }},
      {"types", [] { Zav::typeNodeIs(Zav::typeNode("Tunnel::TunnelTable::LdpTunnelTable")); }},
      {"tracing", [] { Zav::traceEnabledIs("Forked", 1, true); }},
      {"ring-buffer trace", [&] { full.tunnelIdViaIs(idOf(ldpTunnel, 1000)); }},
  };
  for (Case const& each : cases) {
    std::atomic<bool> stop = false;
    std::thread taker([&] {
      while (!stop) each.take();
    });
    bool hung = false;
    for (int child = 0; child != 200 && !hung; ++child) {
      Child forked([&] {
        each.take();
        return 0;
      });
      hung = forked.waitFor(10) != 0;
    }
    stop = true;
    taker.join();
    EXPECT_FALSE(hung) << "a child hung at the " << each.lock << " lock";
  }
  Vantrel::defaultVantrelHandle = nullptr;
  EXPECT_GT(traceFile.lines().size(), 0U);
}

}  // namespace
