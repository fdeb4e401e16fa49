// The convergence markers: what their writers set, their observers hear.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/table/TunnelTable.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/RawRecorder.h"

namespace {

using Testing::RawRecorder;
using namespace Tunnel::TunnelTable;

TEST(TunnelConvergence, KeepsANumberPerTunnelRibAndTellsOnlyOfChanges) {
  auto const convergence = tunnelConvergenceFactory("convergence");
  struct Recorder : TunnelConvergence::NotifieeConst {
    void onTunnelRibConvergenceSeqno(TunnelRibId id) override { heard.push_back(id.value()); }
    std::vector<U32> heard;
  } recorder;
  recorder.notifierIs(convergence);
  recorder.isRegisteredNotifieeIs(true);

  EXPECT_EQ(convergence->tunnelRibConvergenceSeqno(TunnelRibId(0)), 0U);
  convergence->tunnelRibConvergenceSeqnoIs(TunnelRibId(0), 5);
  convergence->tunnelRibConvergenceSeqnoIs(TunnelRibId(0), 5);
  convergence->tunnelRibConvergenceSeqnoIs(TunnelRibId(0), 6);
  convergence->tunnelRibConvergenceSeqnoIs(TunnelRibId(1), 0);
  EXPECT_EQ(convergence->tunnelRibConvergenceSeqno(TunnelRibId(0)), 6U);
  EXPECT_TRUE(convergence->tunnelRibConvergenceSeqnoHas(TunnelRibId(1)));
  EXPECT_EQ(convergence->tunnelRibConvergenceSeqnoCount(), 2U);

  EXPECT_EQ(convergence->tunnelRibConvergenceSeqnoDel(TunnelRibId(7)), 0U);
  EXPECT_EQ(convergence->tunnelRibConvergenceSeqnoDel(TunnelRibId(0)), 6U);
  convergence->tunnelRibConvergenceSeqnoNotify(TunnelRibId(9));
  EXPECT_EQ(recorder.heard, (std::vector<U32>{0, 0, 1, 0, 9}));

  convergence->tunnelRibConvergenceSeqnoIs(TunnelRibId(2), 1);
  recorder.heard.clear();
  convergence->tunnelRibConvergenceSeqnoDelAll();
  EXPECT_EQ(recorder.heard.size(), 2U);
  EXPECT_EQ(convergence->tunnelRibConvergenceSeqnoCount(), 0U);
}

TEST(BgpLuConvergence, StartsUnconvergedAndTellsOnlyOfChanges) {
  auto const convergence = bgpLuConvergenceFactory("bgpLu");
  struct Recorder : BgpLuConvergence::NotifieeConst {
    void onBgpLuConverged() override { heard.emplace_back("converged"); }
    void onBgpLuConvergenceSeqno() override { heard.emplace_back("seqno"); }
    std::vector<std::string> heard;
  } recorder;
  recorder.notifierIs(convergence);
  recorder.isRegisteredNotifieeIs(true);

  EXPECT_FALSE(convergence->bgpLuConverged());
  EXPECT_EQ(convergence->bgpLuConvergenceSeqno(), 0U);
  convergence->bgpLuConvergedIs(false);
  convergence->bgpLuConvergenceSeqnoIs(0);
  convergence->bgpLuConvergedIs(true);
  convergence->bgpLuConvergedIs(true);
  convergence->bgpLuConvergenceSeqnoIs(U64{1} << 40);
  EXPECT_TRUE(convergence->bgpLuConverged());
  EXPECT_EQ(convergence->bgpLuConvergenceSeqno(), U64{1} << 40);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"converged", "seqno"}));
}

/// An entity of the type, made by name, and an observer of it by id.
struct ByName {
  explicit ByName(char const* name)
      : type(Zav::typeNode(std::string("Tunnel::TunnelTable::") + name)),
        entity(type->construct({Zav::wrap(Zav::Name("byName"))})),
        forwarder(type->genericIfNotifiee(&raw)) {
    auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
    observer->notifierIs(Zav::unwrap<Zav::Ptr<Zav::Entity>>(entity));
    observer->isRegisteredNotifieeIs(true);
  }
  Zav::ZavType const* type;
  Zav::Ptr<Zav::GenericIf> entity;
  RawRecorder raw;
  Zav::Ptr<Zav::PtrInterface> forwarder;
};

TEST(Convergence, ReflectionReachesBothMarkersByName) {
  ByName tunnel("TunnelConvergence");
  auto const id = [](U32 value) { return Zav::wrap(TunnelRibId(value)); };
  auto& seqnos = *tunnel.entity;
  seqnos.set("tunnelRibConvergenceSeqno", id(3), Zav::wrap(U64{30}));
  seqnos.set("tunnelRibConvergenceSeqno", id(4), Zav::wrap(U64{40}));
  EXPECT_EQ(Zav::unwrap<U64>(seqnos.get("tunnelRibConvergenceSeqno", id(3))), 30U);
  EXPECT_EQ(Zav::unwrap<U64>(seqnos.get("tunnelRibConvergenceSeqno", id(5))), 0U);
  EXPECT_EQ(seqnos.count("tunnelRibConvergenceSeqno"), 2U);
  EXPECT_FALSE(seqnos.contains("tunnelRibConvergenceSeqno", id(5)));
  std::map<U32, U64> walked;
  for (auto member = seqnos.iterator("tunnelRibConvergenceSeqno"); member; ++member) {
    walked[Zav::unwrap<TunnelRibId>(member.key()).value()] = Zav::unwrap<U64>(member.value());
  }
  EXPECT_EQ(walked, (std::map<U32, U64>{{3, 30}, {4, 40}}));
  EXPECT_EQ(seqnos.iterator("tunnelRibConvergenceSeqno", id(4)).key()->strRep(), "4");
  EXPECT_FALSE(seqnos.iterator("tunnelRibConvergenceSeqno", id(5)));
  EXPECT_EQ(Zav::unwrap<U64>(seqnos.remove("tunnelRibConvergenceSeqno", id(3))), 30U);
  EXPECT_EQ(tunnel.raw.heard, (std::vector<std::string>{"258 3", "258 4", "258 3"}));

  ByName bgpLu("BgpLuConvergence");
  bgpLu.entity->set("bgpLuConverged", Zav::wrap(true));
  bgpLu.entity->set("bgpLuConvergenceSeqno", Zav::wrap(U64{9}));
  bgpLu.entity->set("bgpLuConvergenceSeqno", Zav::wrap(U64{9}));
  EXPECT_TRUE(Zav::unwrap<bool>(bgpLu.entity->get("bgpLuConverged")));
  EXPECT_EQ(Zav::unwrap<U64>(bgpLu.entity->get("bgpLuConvergenceSeqno")), 9U);
  EXPECT_THROW(bgpLu.entity->count("bgpLuConverged"), Zav::OpNotSupportedException);
  EXPECT_EQ(bgpLu.raw.heard, (std::vector<std::string>{"258", "259"}));
}

}  // namespace
