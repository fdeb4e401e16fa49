// The name map of tunnel RIBs, and with it the pattern of every entity: observers, notifications
// and reflection.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/basic/TunnelRibId.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/Checks.h"
#include "support/RawRecorder.h"
#include "support/Traces.h"

namespace {

using Testing::RawRecorder;
using namespace Tunnel::TunnelTable;
using Testing::errorOf;

/// Writes down what it hears, and does what the test gives it to do on hearing a name.
struct Recorder : TunnelRibNameIdMap::NotifieeConst {
  explicit Recorder(Zav::Ptr<TunnelRibNameIdMap const> const& map) {
    notifierIs(map);
    isRegisteredNotifieeIs(true);
  }
  void onNameToId(Zav::String name) override {
    // Written down before onName runs, because that function may destroy this very recorder; no
    // member is used after the call.
    heard.push_back(std::string(name));
    if (onName) onName();
  }
  void onCurrentId() override { heard.push_back("currentId"); }

  std::vector<std::string> heard;
  std::function<void()> onName;
};

TEST(TunnelRibNameIdMap, GivesEachNameANumberThatNoOtherEverGets) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  // A new map already holds the system RIB under 0, so the first free number is 1.
  EXPECT_EQ(map->nameToId("system-tunnel-rib"), TunnelRibId(0));
  EXPECT_EQ(map->nameToIdCount(), 1U);
  EXPECT_EQ(map->currentId(), 1U);

  EXPECT_EQ(map->tunnelRibNameIs("a"), TunnelRibId(1));
  // A known name gets its number back and the counter stays put.
  EXPECT_EQ(map->tunnelRibNameIs("a"), TunnelRibId(1));
  EXPECT_EQ(map->currentId(), 2U);
  EXPECT_EQ(map->tunnelRibNameIs("system-tunnel-rib"), TunnelRibId(0));
  EXPECT_EQ(map->currentId(), 2U);

  EXPECT_EQ(map->tunnelRibNameDel("a"), TunnelRibId(1));
  // The freed number 1 is not handed out again; the counter has moved on to 2.
  EXPECT_EQ(map->tunnelRibNameIs("a"), TunnelRibId(2));

  // A name mapped to the null id counts as having no number, so asking for it assigns the next
  // one, 3.
  map->nameToIdIs("b", TunnelRibId());
  EXPECT_EQ(map->tunnelRibNameIs("b"), TunnelRibId(3));
}

TEST(TunnelRibNameIdMap, RefusesWhatWouldBreakItsRules) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  Recorder recorder(map);
  // The text is the condition that failed: an unknown name has the null id, and the system RIB may
  // not be deleted by name.
  EXPECT_EQ(errorOf([&] { map->tunnelRibNameDel("absent"); }), "id != nullId");
  EXPECT_EQ(errorOf([&] { map->tunnelRibNameDel("system-tunnel-rib"); }),
            "id != TunnelRibId::systemTunnelRibId()");
  EXPECT_EQ(map->nameToIdCount(), 1U);

  // 0xFFFFFFFE is the last number to be handed out. Taking it moves the counter to 0xFFFFFFFF, the
  // null id, and from there a new name is refused without being entered.
  map->currentIdIs(0xFFFFFFFE);
  EXPECT_EQ(map->getFreeId(), TunnelRibId(0xFFFFFFFE));
  EXPECT_EQ(errorOf([&] { map->tunnelRibNameIs("late"); }), "Ran out of id space");
  EXPECT_FALSE(map->nameToIdHas("late"));
  EXPECT_EQ(map->currentId(), 0xFFFFFFFFU);
  // The plain increment has no such check and wraps to 0.
  map->currentIdInc(1);
  EXPECT_EQ(map->currentId(), 0U);
  // Heard from the direct set, from getFreeId and from the increment; the refused calls notify
  // nobody.
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"currentId", "currentId", "currentId"}));
}

TEST(TunnelRibNameIdMap, TracesEachStepAtLevel8) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  Testing::TraceCapture trace("TunnelRibId", 8);
  map->tunnelRibNameIs("a");
  auto const lines = trace.take();
  ASSERT_EQ(lines.size(), 2U);
  // Just the end of the line is compared, which leaves whatever is written before it open.
  EXPECT_TRUE(lines[0].ends_with(
      " tunnelRibNameIs const Tunnel::TunnelTable::TunnelRibId "
      "Tunnel::TunnelTable::TunnelRibNameIdMap::tunnelRibNameIs(Zav::String) - tunnel-rib: a"))
      << lines[0];
  EXPECT_TRUE(
      lines[1].ends_with(" getFreeId const Tunnel::TunnelTable::TunnelRibId "
                         "Tunnel::TunnelTable::TunnelRibNameIdMap::getFreeId()"))
      << lines[1];

  // The empty name is traced as it came, suffix and all.
  map->tunnelRibNameIs("");
  map->tunnelRibNameDel("");
  // Taking the lines also clears them: these three come from the two calls above, with getFreeId
  // between them.
  auto const empty = trace.take();
  ASSERT_EQ(empty.size(), 3U);
  EXPECT_TRUE(empty[0].ends_with("tunnelRibNameIs(Zav::String) - tunnel-rib: ")) << empty[0];
  EXPECT_TRUE(empty[2].ends_with("tunnelRibNameDel(Zav::String) - tunnel-rib: ")) << empty[2];
}

TEST(TunnelRibId, IsANumberWhoseDefaultIsNone) {
  // The default is 0xFFFFFFFF, so 0 remains a proper id, the one that the system RIB has.
  EXPECT_TRUE(!TunnelRibId());
  EXPECT_FALSE(!TunnelRibId(0));
  EXPECT_EQ(TunnelRibId(0xFFFFFFFF) + TunnelRibId(1), TunnelRibId(0));
  EXPECT_EQ(Zav::valueToStrep(TunnelRibId(7)), "7");
}

TEST(Entity, ObserversHearOnlyChanges) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  Recorder recorder(map);
  map->nameToIdIs("a", 5);
  map->nameToIdIs("a", 5);
  map->nameToIdIs("a", 6);
  map->currentIdIs(map->currentId());
  // Deleting an absent name returns the null id and is not announced.
  EXPECT_EQ(map->nameToIdDel("absent"), TunnelRibId());
  map->nameToIdIs("b", 7);
  // Removes the system RIB as well, which tunnelRibNameDel would refuse. The second call finds the
  // map empty and stays silent.
  map->nameToIdDelAll();
  map->nameToIdDelAll();
  EXPECT_EQ(map->nameToIdCount(), 0U);

  std::vector<std::string> expected{"a", "a", "b"};
  std::vector<std::string> const removed(recorder.heard.begin() + 3, recorder.heard.end());
  EXPECT_EQ(removed.size(), 3U);  // system-tunnel-rib, a and b, in the map's order
  recorder.heard.resize(3);
  EXPECT_EQ(recorder.heard, expected);
}

TEST(Entity, AnObserverOfAnotherTypeHasNoNotifier) {
  struct Other : Zav::Entity {
    Other() : Entity("other") {}
  };
  auto const map = tunnelRibNameIdMapFactory("ribs");
  Recorder recorder(map);
  // An entity of another type leaves the recorder without a notifier and detaches it from the map,
  // so "a" goes unheard. The registration itself persists: giving the map back is enough to hear
  // "b".
  recorder.notifierIs(Zav::allocate<Other>());
  EXPECT_EQ(recorder.notifier(), nullptr);
  map->nameToIdIs("a", 1);
  recorder.notifierIs(map);
  map->nameToIdIs("b", 2);
  EXPECT_EQ(recorder.heard, std::vector<std::string>{"b"});
}

TEST(Entity, AHandlerMayChangeAnythingAndTheOthersStillHear) {
  struct Case {
    char const* name;
    std::function<void(Zav::Ptr<TunnelRibNameIdMap>&, std::unique_ptr<Recorder>&,
                       std::unique_ptr<Recorder>&)>
        action;
  };
  std::vector<Case> const cases{
      {"unregisters the next",
       [](auto&, auto&, auto& next) { next->isRegisteredNotifieeIs(false); }},
      {"destroys itself", [](auto&, auto& self, auto&) { self.reset(); }},
      {"destroys the next", [](auto&, auto&, auto& next) { next.reset(); }},
      {"drops the last reference", [](auto& map, auto&, auto&) { map = nullptr; }},
      {"changes the entity", [](auto& map, auto&, auto&) { map->currentIdIs(9); }},
      {"throws", [](auto&, auto&, auto&) { throw Zav::RangeException("from a handler"); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto map = tunnelRibNameIdMapFactory("ribs");
    // The action runs in the first recorder, with the second as its target. The third is
    // registered last and shows whether the notification still got through.
    auto first = std::make_unique<Recorder>(map);
    auto second = std::make_unique<Recorder>(map);
    auto third = std::make_unique<Recorder>(map);
    bool acted = false;
    // The action runs once, even if the recorder hears of another name.
    first->onName = [&] {
      if (!std::exchange(acted, true)) each.action(map, first, second);
    };
    // The call goes through a reference of its own, because an action may clear map while the call
    // is still running.
    Zav::Ptr<TunnelRibNameIdMap> const caller = map;
    std::string const error = errorOf([&] { caller->nameToIdIs("a", 1); });
    // An exception from a handler reaches the caller, but not before the third recorder has heard
    // the name, as the next check demands.
    EXPECT_EQ(error, std::string(each.name) == "throws" ? "from a handler" : "(no error)");
    EXPECT_NE(std::ranges::find(third->heard, "a"), third->heard.end());
  }
}

TEST(Entity, ReflectionReachesTheEntityThroughItsOwnOperations) {
  Zav::ZavType const* const type = Zav::typeNode("Tunnel::TunnelTable::TunnelRibNameIdMap");
  ASSERT_NE(type, nullptr);
  auto const map = type->construct({Zav::wrap(Zav::Name("ribs"))});
  auto const name = [](char const* text) { return Zav::wrap(Zav::String(text)); };

  RawRecorder raw;
  // The forwarder turns the map's notifications into calls on raw, which is declared first and so
  // is destroyed after it.
  auto const forwarder = type->genericIfNotifiee(&raw);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(Zav::unwrap<Zav::Ptr<Zav::Entity>>(map));
  observer->isRegisteredNotifieeIs(true);

  EXPECT_EQ(map->get("nameToId", name("absent"))->strRep(), "4294967295");
  EXPECT_FALSE(map->contains("nameToId", name("absent")));
  EXPECT_EQ(map->count("nameToId"), 1U);
  map->set("nameToId", name("a"), Zav::wrap(TunnelRibId(4)));
  // The "a" entered directly with 4 did not move the counter, so "b" gets 1.
  EXPECT_EQ(map->call("tunnelRibNameIs", {name("b")})->strRep(), "1");
  EXPECT_EQ(map->get("systemTunnelRibName")->strRep(), "'system-tunnel-rib'");
  // A single attribute has no members to remove.
  EXPECT_THROW(map->remove("currentId", {}), Zav::OpNotSupportedException);
  EXPECT_EQ(map->get("name")->strRep(), "'ribs'");

  std::vector<std::string> walked;
  for (auto member = map->iterator("nameToId"); member; ++member) {
    walked.push_back(std::string(member.key()->strRep()));
  }
  EXPECT_EQ(walked.size(), 3U);
  EXPECT_FALSE(map->iterator("nameToId", name("absent")));
  // 259 is nameToId and 260 is currentId. For "b" the counter is announced before the name, since
  // the number is taken before the entry is made.
  EXPECT_EQ(raw.heard, (std::vector<std::string>{"259 'a'", "260", "259 'b'"}));
}

}  // namespace
