// The FIB's five collections, each with its own counters and handlers.

#include <vector>

#include <gtest/gtest.h>

#include <sirrel/Counters.h>
#include <tunnel/fib/TunnelFib.h>

#include "support/Samples.h"

namespace {

using namespace Testing;
using namespace Tunnel::TunnelFib;

TEST(TunnelFib, CountsEachCollectionApart) {
  auto const fib = tunnelFibFactory("fib");
  struct EncapListener : Tunnel::TunnelFib::TunnelFib::NotifieeConst {
    void onGreEncap(EncapId key) override { heard.push_back(key.encapIdValue()); }
    std::vector<U32> heard;
  } listener;
  listener.notifierIs(fib);
  listener.isRegisteredNotifieeIs(true);

  auto const now = [](char const* name) { return *Sirrel::writer().counter(name); };
  U64 const writes = now("greEncapIs");
  U64 const notes = now("greEncapNotify");
  GreEncap const encap(EncapId(greEncap, 7), tunnelInfo<GreTunnelInfo>());
  fib->greEncapIs(encap);
  fib->greEncapIs(encap);
  EXPECT_EQ(now("greEncapIs") - writes, 2U);
  EXPECT_EQ(now("greEncapNotify") - notes, 2U);
  EXPECT_EQ(fib->greEncap(encap.key()), encap);
  EXPECT_EQ(listener.heard.size(), 2U);

  EXPECT_EQ(fib->entryDel(idOf(ldpTunnel, 1)), TunnelFibEntry(TunnelId()));
  auto const other = tunnelFibFactory("other");
  listener.notifierIs(other);
  fib->greEncapDel(encap.key());
  other->greEncapIs(encap);
  EXPECT_EQ(listener.heard.size(), 3U);
  EXPECT_EQ(fib->greEncapCount(), 0U);
}

}  // namespace
