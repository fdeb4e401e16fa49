// Groups follow their configuration input to a peer, each as an entity of its own.

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/DecapGroup.h>
#include <zav/log/Connection.h>

#include "support/Checks.h"
#include "support/Convergence.h"
#include "support/Links.h"

namespace {

using namespace Tunnel::Decap;

using Testing::Link;

Tivor::IpGenAddr address(std::size_t n) { return Tivor::IpGenAddr("10.0.0." + std::to_string(n)); }

/// Whether the two inputs hold groups of the same names, each with the same attributes.
void expectEqual(ConfigInput const& copy, ConfigInput const& original) {
  ASSERT_EQ(copy.decapGroupCount(), original.decapGroupCount());
  for (auto const& [name, group] : original.decapGroupIteratorConst()) {
    SCOPED_TRACE(std::string(name));
    auto const mirror = copy.decapGroup(name);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->tunnelType(), group->tunnelType());
    EXPECT_EQ(mirror->destinationPort(), group->destinationPort());
    EXPECT_EQ(mirror->dynamic(), group->dynamic());
    EXPECT_EQ(mirror->decapIpCount(), group->decapIpCount());
    for (auto const& [ip, flag] : group->decapIpIteratorConst())
      EXPECT_EQ(mirror->decapIp(ip), flag);
    EXPECT_EQ(mirror->parent(), &copy);
  }
}

TEST(DecapStream, GroupsConvergeAsChildrenWhateverHappensToThemMeanwhile) {
  auto const config = configFactory();  // keeps groups that left their input
  Testing::expectConvergence(
      5,
      12,
      1500,
      [] {
        auto const input = configInputFactory("input");
        input->decapGroupIs("early")->destinationPortIs(4789);
        return input;
      },
      [&](ConfigInput& original, std::mt19937& random) {
        Zav::Name const name("g" + std::to_string(random() % 12));
        switch (random() % 9) {
          case 0:
            if (auto const gone = original.decapGroupDel(name)) {
              config->decapGroupIs(gone);
              gone->destinationPortIs(1);  // a group that has left streams no more
            }
            break;
          case 1:
            original.decapGroupDel(name);
            original.decapGroupIs(name)->dynamicIs(true);  // made again under the same name
            break;
          case 2:
            original.decapGroupIs(name)->decapIpIs(address(random() % 20), random() % 2 == 0);
            break;
          case 3:
            original.decapGroupIs(name)->decapIpDel(address(random() % 20));
            break;
          case 4: {
            DecapIntfKey const key(Tivor::IntfId("Ethernet" + std::to_string(random() % 5 + 1)),
                                   Tivor::ipv4);
            if (random() % 2 == 0) {
              original.decapGroupIs(name)->decapIntfIs(key, DecapIntf(key, all, false));
            } else {
              original.decapGroupIs(name)->decapIntfDel(key);
            }
            break;
          }
          case 5:
            original.decapGroupIs(name)->payloadTypeIs(random() % 2 == 0 ? mpls : unknownPayload);
            break;
          default:
            original.decapGroupIs(name)->destinationPortIs(static_cast<U16>(random()));
        }
      },
      [](ConfigInput const& copy, ConfigInput const& original) { expectEqual(copy, original); });
}

TEST(DecapStream, AnInputPublishedOnwardRelaysItsGroups) {
  auto const original = configInputFactory("input");
  auto const middle = configInputFactory("input");
  auto const last = configInputFactory("input");
  original->decapGroupIs("a")->destinationPortIs(1);
  Link first;
  Link second;
  first.here->publish(original);
  first.there->subscribe(middle);
  second.here->publish(middle);
  second.there->subscribe(last);
  for (int round = 0; round != 3; ++round) {
    first.drain();
    second.drain();
  }
  original->decapGroupIs("b")->decapIpIs(address(1), true);
  original->decapGroupDel("a");
  for (int round = 0; round != 3; ++round) {
    first.drain();
    second.drain();
  }
  expectEqual(*last, *original);
}

TEST(DecapStream, AGroupThatLeftItsInputLeavesNoAdapterBehind) {
  auto const original = configInputFactory("input");
  auto const copy = configInputFactory("input");
  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  auto const group = original->decapGroupIs("g");
  group->tunnelTypeIs(ipip);
  link.drain();
  auto const mirror = copy->decapGroup("g");
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->tunnelType(), ipip);

  original->decapGroupDel("g");
  link.drain();
  EXPECT_EQ(copy->decapGroupCount(), 0U);
  EXPECT_EQ(mirror->parent(), nullptr);
  group->destinationPortIs(7);
  EXPECT_FALSE(link.here->wantsWrite());
  EXPECT_EQ(mirror->references(), 1U);  // only this test holds it: the connection let go
}

TEST(DecapStream, AGroupThatAnObserverRemovesAsItArrivesIsNotUsed) {
  auto const original = configInputFactory("input");
  auto const copy = configInputFactory("input");
  struct Refuser : ConfigInput::NotifieeConst {
    void onDecapGroup(Zav::Name name) override {
      auto const input = boost::const_pointer_cast<ConfigInput>(notifier());
      if (name == "refused" && input->decapGroup(name)) input->decapGroupDel(name);
    }
  } refuser;
  refuser.notifierIs(copy);
  refuser.isRegisteredNotifieeIs(true);
  original->decapGroupIs("refused")->destinationPortIs(9);
  original->decapGroupIs("kept")->destinationPortIs(8);
  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();
  EXPECT_EQ(copy->decapGroupCount(), 1U);
  ASSERT_NE(copy->decapGroup("kept"), nullptr);
  EXPECT_EQ(copy->decapGroup("kept")->destinationPort(), 8U);
  EXPECT_EQ(original->decapGroupCount(), 1U);  // the copy's removal flowed back
}

// What publishing would wedge the connection with is refused at once, and the connection goes
// on as if it had not been asked.
TEST(DecapStream, PublishRefusesAReadOnlyEntityAndAChildAtOnce) {
  struct Case {
    char const* name;
    bool inputFirst;  // whether the input is published before the refused call
    std::function<void(Zav::Connection&, ConfigInput&)> publish;
    char const* error;
  };
  std::vector<Case> const cases{
      {"read-only",
       false,
       [](Zav::Connection& link, ConfigInput& input) { link.publish(&input, {.readOnly = true}); },
       "An entity that this end publishes cannot be read-only"},
      {"a child of an input published already",
       true,
       [](Zav::Connection& link, ConfigInput& input) { link.publish(input.decapGroup("g")); },
       "input/g is a child: it streams with its parent"},
      {"a child of an input published later",
       false,
       [](Zav::Connection& link, ConfigInput& input) { link.publish(input.decapGroup("g")); },
       "input/g is a child: it streams with its parent"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const original = configInputFactory("input");
    auto const copy = configInputFactory("input");
    original->decapGroupIs("g")->destinationPortIs(4789);
    Link link;
    link.there->subscribe(copy);
    if (each.inputFirst) link.here->publish(original);
    EXPECT_EQ(Testing::errorOf<Zav::StreamException>([&] { each.publish(*link.here, *original); }),
              each.error);
    if (!each.inputFirst) link.here->publish(original);
    link.drain();
    expectEqual(*copy, *original);
  }
}

}  // namespace
