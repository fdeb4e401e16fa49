// What a handler may do to the entity that notifies it: drop the last reference to it, empty its
// list of observers, or undo what the entity does, and the operation still ends soundly.

#include <poll.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/basic/TunnelBasicTypes.h>
#include <tunnel/decap/DecapGroup.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>

#include "support/Links.h"
#include "support/Samples.h"
#include "support/Tables.h"

namespace {

using namespace Tunnel;
using namespace Tunnel::TunnelTable;

/// Hears every attribute of an entity by id, without keeping it, and does what the test gives it
/// to do each time.
struct Bystander : Zav::Entity::NotifieeConst {
  // Weak before it is given the entity, so that it never holds a strong reference; a strong one
  // would keep the entity alive and the tests below could not drop it.
  explicit Bystander(Zav::Ptr<Zav::Entity const> const& entity) {
    isWeakReferenceIs(true);
    notifierIs(entity);
    isRegisteredNotifieeIs(true);
  }
  bool onAttribute(Zav::AttributeId, void const*, Zav::ZavType const*) override {
    // Counted before the hook runs, so the call during which the entity loses its last reference
    // is counted too.
    ++heard;
    if (onHeard) onHeard();
    return true;
  }

  int heard = 0;
  std::function<void()> onHeard;
};

// The TTL is what makes the infos differ, so TTLs 1 to 3 give three separate entries in a table
// that holds the infos themselves.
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
    // Notifications expected from the operation alone: make() has finished before the observer is
    // attached.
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
         // Three names are deleted but four notifications are expected, one more than there are
         // names.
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
    // A plain reference, because the handler clears the one owning pointer while the operation is
    // still running on the object. It must not be used once the operation returns.
    Zav::Entity& operand = *entity;
    Bystander bystander(entity);
    bystander.onHeard = [&] { entity = nullptr; };
    each.operation(operand);
    // The full count shows that the operation went on to its end after the first handler had let
    // the entity go.
    EXPECT_EQ(bystander.heard, each.heard);
    EXPECT_EQ(bystander.notifierObject(), nullptr);  // the entity went once the operation ended
  }
}

TEST(Handlers, AHandlerMayEmptyTheListThatIsVisitingIt) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  Bystander first(map);
  Bystander second(map);
  // The list is emptied while it is being walked. The second observer, still waiting its turn,
  // must neither be called nor keep its entity or its registration.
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

// However a weak observer came to hold its entity, it forgets the entity that goes, and then
// neither registering it nor making it strong reaches the memory that the entity had.
TEST(Handlers, AWeakObserverForgetsTheEntityThatGoesWhetherItIsRegisteredOrNot) {
  struct Observer : Zav::Entity::NotifieeConst {};
  using Attach = std::function<void(Observer&, Zav::Ptr<Zav::Entity const> const&)>;
  struct Way {
    char const* name;
    Attach attach;
  };
  std::vector<Way> const ways{
      {"registered",
       [](Observer& observer, Zav::Ptr<Zav::Entity const> const& entity) {
         observer.isWeakReferenceIs(true);
         observer.notifierIs(entity);
         observer.isRegisteredNotifieeIs(true);
       }},
      {"never registered",
       [](Observer& observer, Zav::Ptr<Zav::Entity const> const& entity) {
         observer.isWeakReferenceIs(true);
         observer.notifierIs(entity);
       }},
      {"made weak once unregistered",
       [](Observer& observer, Zav::Ptr<Zav::Entity const> const& entity) {
         // Made weak only after registration has ended, so the observer changes how it holds an
         // entity that it already has.
         observer.notifierIs(entity);
         observer.isRegisteredNotifieeIs(true);
         observer.isRegisteredNotifieeIs(false);
         observer.isWeakReferenceIs(true);
       }},
      {"made weak once unregistered, then registered again",
       [](Observer& observer, Zav::Ptr<Zav::Entity const> const& entity) {
         observer.notifierIs(entity);
         observer.isRegisteredNotifieeIs(true);
         observer.isRegisteredNotifieeIs(false);
         observer.isWeakReferenceIs(true);
         observer.isRegisteredNotifieeIs(true);
       }},
  };
  struct Kind {
    char const* name;
    // Hands the observer an entity whose other references are gone when the call returns.
    std::function<void(Attach const&, Observer&)> attachAndLetGo;
  };
  std::vector<Kind> const kinds{
      {"map",
       [](Attach const& attach, Observer& observer) {
         // The factory's result is a temporary, destroyed at the end of this statement, after
         // attach() has returned.
         attach(observer, tunnelRibNameIdMapFactory("ribs"));
       }},
      {"key shadow",
       [](Attach const& attach, Observer& observer) {
         Testing::TemporaryDirectory directory;
         TunnelTableMounter mounter{
             ZavPondo::Mount(Vessra::entityManagerFactory(directory.path()))};
         // The reference to the shadow is a temporary of the next statement; the writer, the
         // mounter and the directory go after it, in that order.
         auto const writer = mounter.mountWriter(ldpTunnelTable);
         attach(observer, mounter.mountKeyshadow(ldpTunnelTable));
       }},
  };
  for (Kind const& kind : kinds) {
    for (Way const& way : ways) {
      SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
      Observer observer;
      kind.attachAndLetGo(way.attach, observer);
      EXPECT_EQ(observer.notifierObject(), nullptr);
      // With no entity held, each of these calls must do no harm; with a stale pointer they would
      // touch the freed entity.
      observer.isRegisteredNotifieeIs(true);
      observer.isWeakReferenceIs(false);
      observer.isRegisteredNotifieeIs(false);
      EXPECT_EQ(observer.notifierObject(), nullptr);
    }
  }
}

// The input hears each group that it had leave, and lets go unheard of those made again.
TEST(Handlers, AConfigInputGoesThoughAnObserverMakesAgainEachGroupThatLeaves) {
  using namespace Tunnel::Decap;
  auto input = configInputFactory("input");
  for (char const* name : {"a", "b", "c"}) input->decapGroupIs(name);
  std::vector<Zav::Ptr<DecapGroup>> madeAgain;
  struct Maker : ConfigInput::NotifieeConst {
    void onDecapGroup(Zav::Name name) override {
      // The handler sees a const input, so the cast is needed to change it. Taking and dropping a
      // reference while the input is going away must not start its destruction again.
      Zav::Ptr<ConfigInput> const input(const_cast<ConfigInput*>(notifier().get()));
      // Answers departures only. On an arrival the group is there already, so making a group
      // cannot set off the making of another.
      if (!input->decapGroup(name)) madeAgain->push_back(input->decapGroupIs(name));
    }
    std::vector<Zav::Ptr<DecapGroup>>* madeAgain = nullptr;
  } maker;
  maker.madeAgain = &madeAgain;
  maker.isWeakReferenceIs(true);
  maker.notifierIs(input);
  maker.isRegisteredNotifieeIs(true);

  // The counter belongs to the class and may include other inputs, so the test compares with the
  // value just before and expects exactly one fewer.
  std::size_t const live = ConfigInput::zavAllocTrackTypeInfo_.live();
  input = nullptr;
  EXPECT_EQ(ConfigInput::zavAllocTrackTypeInfo_.live(), live - 1);
  ASSERT_EQ(madeAgain.size(), 3U);
  // These groups are still owned by the vector and outlive the input, so their link to it must
  // read as null.
  for (auto const& group : madeAgain) EXPECT_EQ(group->parent(), nullptr);
}

// An error type of its own, so that the drain below catches what the observer raised and lets
// other errors fail the test.
struct HandlerError : std::runtime_error {
  using runtime_error::runtime_error;
};

// A copy's observer that raises as a group arrives has its error reach the dispatch, and the group
// arrives all the same: it streams as the publisher's group changes.
TEST(Handlers, AGroupArrivesAndStreamsThoughTheCopysObserverRaisesAsItComes) {
  using namespace Tunnel::Decap;
  auto const input = configInputFactory("input");
  auto const copy = configInputFactory("input");
  struct Raising : ConfigInput::NotifieeConst {
    void onDecapGroup(Zav::Name /*name*/) override {
      ++heard;
      throw HandlerError("the observer's own");
    }
    int heard = 0;
  } raising;
  raising.notifierIs(copy);
  raising.isRegisteredNotifieeIs(true);
  Testing::Link link;
  link.here->publish(input);
  link.there->subscribe(copy);
  // The subscription is completed while the input has no groups, so nothing is raised outside the
  // catching drain below.
  link.drain();
  int raised = 0;
  auto const drain = [&] {
    // An error leaves the link partly drained, so draining starts again until it ends without one.
    // With one group, round 1 raises and round 2 returns; ten rounds is the limit.
    for (int round = 0; round != 10; ++round) {
      try {
        link.drain();
        return;
      } catch (HandlerError const&) {
        ++raised;
      }
    }
  };

  input->decapGroupIs("g")->tunnelTypeIs(Decap::gre);
  drain();
  ASSERT_NE(copy->decapGroup("g"), nullptr);
  EXPECT_EQ(copy->decapGroup("g")->tunnelType(), Decap::gre);
  input->decapGroup("g")->destinationPortIs(4789);
  drain();
  EXPECT_EQ(copy->decapGroup("g")->destinationPort(), 4789);
  // The port change belongs to the group and not to the collection, so the count of the observer
  // stays at 1.
  EXPECT_EQ(raising.heard, 1);
  EXPECT_EQ(raised, 1);
}

/// Hears the entries of a table, and does what the test gives it to do on the first.
struct EntryWatcher : LdpTunnelTable::NotifieeConst {
  explicit EntryWatcher(Zav::Ptr<LdpTunnelTable const> const& table) {
    notifierIs(table);
    isRegisteredNotifieeIs(true);
  }
  void onEntry(TunnelId const&) override {
    // The count goes up before the hook runs, so a call made from inside the hook would not run it
    // again.
    if (heard++ == 0 && onFirst) onFirst();
  }
  int heard = 0;
  std::function<void()> onFirst;
};

/// Hears the names of a map, and does what the test gives it to do on the first.
struct NameWatcher : TunnelRibNameIdMap::NotifieeConst {
  explicit NameWatcher(Zav::Ptr<TunnelRibNameIdMap const> const& map) {
    notifierIs(map);
    isRegisteredNotifieeIs(true);
  }
  void onNameToId(Zav::String) override {
    if (heard++ == 0 && onFirst) onFirst();
  }
  int heard = 0;
  std::function<void()> onFirst;
};

/// Dispatches through a plain pointer, as an event loop does, until `holds()`.
bool dispatchUntil(int descriptor, std::function<void()> const& dispatch,
                   std::function<bool()> const& holds) {
  return Testing::waitUntil([&] {
    // Waits at most 100 ms and ignores the result: dispatching follows a timeout as well, and the
    // condition is then tested again.
    pollfd wake{descriptor, POLLIN, 0};
    ::poll(&wake, 1, 100);
    dispatch();
    return holds();
  });
}

TEST(Handlers, AHandlerMayDropTheLastReferenceToTheManagerThatDispatchesIt) {
  Testing::TemporaryDirectory directory;
  auto manager = Vessra::entityManagerFactory(directory.path());
  TunnelTableMounter mounter{ZavPondo::Mount(manager)};
  auto const writer =
      boost::dynamic_pointer_cast<LdpTunnelTable>(mounter.mountWriter(ldpTunnelTable));
  auto const reader =
      boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
  ASSERT_NE(reader, nullptr);
  EntryWatcher watcher(reader);
  watcher.onFirst = [&] {
    // Both the pointer and the mounter go here, since the mount was built from the same manager.
    manager = nullptr;
    mounter = TunnelTableMounter();
  };
  for (U64 index = 1; index != 4; ++index) {
    writer->entryIs(LdpTunnelTableEntry(Testing::idOf(ldpTunnel, index)));
  }
  // Taken beforehand because the handler clears manager. The condition stops the loop in the round
  // in which the watcher first hears an entry, so the plain pointer is not used after that.
  Vessra::EntityManager* const dispatcher = manager.get();
  int const descriptor = manager->fileDescriptor();
  EXPECT_TRUE(dispatchUntil(
      descriptor,
      [&] { dispatcher->dispatch(); },
      [&] { return watcher.heard != 0; }));
  EXPECT_EQ(manager, nullptr);
}

TEST(Handlers, AHandlerMayDropTheLastReferenceToTheConnectionThatDispatchesIt) {
  auto const original = tunnelRibNameIdMapFactory("ribs");
  auto const copy = tunnelRibNameIdMapFactory("ribs");
  original->tunnelRibNameIs("red");
  Testing::Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  NameWatcher watcher(copy);
  watcher.onFirst = [&] { link.there = nullptr; };
  Zav::Connection* const dispatcher = link.there.get();
  EXPECT_TRUE(dispatchUntil(
      dispatcher->fileDescriptor(),
      [&] {
        link.here->dispatch();
        // The guard keeps the plain pointer unused once the watcher has dropped the connection.
        if (watcher.heard == 0) dispatcher->dispatch();
      },
      [&] { return watcher.heard != 0; }));
  EXPECT_EQ(link.there, nullptr);
}

}  // namespace
