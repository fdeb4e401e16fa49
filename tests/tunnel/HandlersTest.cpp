// What a handler may do to the entity that notifies it: drop the last reference to it, empty its
// list of observers, or undo what the entity does, and the operation still ends soundly.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/basic/TunnelBasicTypes.h>
#include <tunnel/decap/DecapGroup.h>
#include <tunnel/table/TunnelTable.h>

#include "support/Samples.h"

namespace {

using namespace Tunnel;
using namespace Tunnel::TunnelTable;

/// Hears every attribute of an entity by id, without keeping it, and does what the test gives it
/// to do each time.
struct Bystander : Zav::Entity::NotifieeConst {
  explicit Bystander(Zav::Ptr<Zav::Entity const> const& entity) {
    isWeakReferenceIs(true);
    notifierIs(entity);
    isRegisteredNotifieeIs(true);
  }
  bool onAttribute(Zav::AttributeId, void const*, Zav::ZavType const*) override {
    ++heard;
    if (onHeard) onHeard();
    return true;
  }

  int heard = 0;
  std::function<void()> onHeard;
};

GreTunnelInfo greWithTtl(U8 ttl) {
  GreTunnelInfo info;
  info.ttlIs(ttl);
  return info;
}

// Each operation notifies and then goes on: with the rest of a walk, or with another change.
TEST(Handlers, AnOperationOutlivesTheHandlerThatDropsTheLastReferenceToItsEntity) {
  struct Case {
    char const* name;
    std::function<Zav::Ptr<Zav::Entity>()> make;
    std::function<void(Zav::Entity&)> operation;
    int heard;
  };
  std::vector<Case> const cases{
      {"tunnelRibNameIs, after onCurrentId",
       [] { return tunnelRibNameIdMapFactory("ribs"); },
       [](Zav::Entity& map) { static_cast<TunnelRibNameIdMap&>(map).tunnelRibNameIs("red"); },
       2},
      {"nameToIdDelAll",
       [] {
         auto const map = tunnelRibNameIdMapFactory("ribs");
         for (char const* name : {"red", "green", "blue"}) map->nameToIdIs(name, 7);
         return map;
       },
       [](Zav::Entity& map) { static_cast<TunnelRibNameIdMap&>(map).nameToIdDelAll(); },
       4},
      {"entryDelAll of a table in process memory",
       [] {
         auto const table = greTunnelInfoTableFactory("gre");
         for (U8 ttl = 1; ttl != 4; ++ttl) table->entryIs(greWithTtl(ttl), true);
         return table;
       },
       [](Zav::Entity& table) { static_cast<GreTunnelInfoTable&>(table).entryDelAll(); },
       3},
      {"entryDelAll of a shared table",
       [] {
         auto const table = rsvpTunnelTableFactory("rsvp");
         for (U64 index = 1; index != 4; ++index) {
           table->entryIs(RsvpTunnelTableEntry(Testing::idOf(rsvpTunnel, index)));
         }
         return table;
       },
       [](Zav::Entity& table) { static_cast<RsvpTunnelTable&>(table).entryDelAll(); },
       3},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    Zav::Ptr<Zav::Entity> entity = each.make();
    Zav::Entity& operand = *entity;
    Bystander bystander(entity);
    bystander.onHeard = [&] { entity = nullptr; };
    each.operation(operand);
    EXPECT_EQ(bystander.heard, each.heard);
    EXPECT_EQ(bystander.notifierObject(), nullptr);  // the entity went once the operation ended
  }
}

TEST(Handlers, AHandlerMayEmptyTheListThatIsVisitingIt) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  Bystander first(map);
  Bystander second(map);
  first.onHeard = [&] { map->notifieeList()->deleteAll(); };
  map->nameToIdIs("red", 7);
  EXPECT_EQ(first.heard, 1);
  EXPECT_EQ(second.heard, 0);
  EXPECT_TRUE(map->notifieeList()->empty());
  EXPECT_EQ(second.notifierObject(), nullptr);
  EXPECT_FALSE(second.isRegisteredNotifiee());
  map->nameToIdIs("green", 8);
  EXPECT_EQ(first.heard, 1);
}

// The input hears each group that it had leave, and lets go unheard of those made again.
TEST(Handlers, AConfigInputGoesThoughAnObserverMakesAgainEachGroupThatLeaves) {
  using namespace Tunnel::Decap;
  auto input = configInputFactory("input");
  for (char const* name : {"a", "b", "c"}) input->decapGroupIs(name);
  std::vector<Zav::Ptr<DecapGroup>> madeAgain;
  struct Maker : ConfigInput::NotifieeConst {
    void onDecapGroup(Zav::Name const& name) override {
      Zav::Ptr<ConfigInput> const input(const_cast<ConfigInput*>(notifier().get()));
      if (!input->decapGroup(name)) madeAgain->push_back(input->decapGroupIs(name));
    }
    std::vector<Zav::Ptr<DecapGroup>>* madeAgain = nullptr;
  } maker;
  maker.madeAgain = &madeAgain;
  maker.isWeakReferenceIs(true);
  maker.notifierIs(input);
  maker.isRegisteredNotifieeIs(true);

  std::size_t const live = ConfigInput::zavAllocTrackTypeInfo_.live();
  input = nullptr;
  EXPECT_EQ(ConfigInput::zavAllocTrackTypeInfo_.live(), live - 1);
  ASSERT_EQ(madeAgain.size(), 3U);
  for (auto const& group : madeAgain) EXPECT_EQ(group->parent(), nullptr);
}

}  // namespace
