// Decapsulation groups, the input that owns them and the configuration that refers to them: who
// holds whom, and who hears of it.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/Groups.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/Checks.h"
#include "support/RawRecorder.h"

namespace {

using Testing::RawRecorder;
using namespace Tunnel::Decap;
using Testing::errorOf;
using Tivor::IntfId;
using Tivor::IpGenAddr;

std::size_t liveGroups() { return DecapGroup::zavAllocTrackTypeInfo_.live(); }
std::size_t liveInputs() { return ConfigInput::zavAllocTrackTypeInfo_.live(); }

struct GroupRecorder : DecapGroup::NotifieeConst {
  explicit GroupRecorder(Zav::Ptr<DecapGroup const> const& group) {
    notifierIs(group);
    isRegisteredNotifieeIs(true);
  }
  void onDecapIp(IpGenAddr const& address) override {
    heard.push_back("decapIp " + std::string(Zav::valueToStrep(address)));
  }
  void onDecapIntf(DecapIntfKey const& key) override {
    heard.push_back("decapIntf" + std::string(key.stringValue()));
  }
  void onTunnelType() override { heard.emplace_back("tunnelType"); }
  void onDestinationPort() override { heard.emplace_back("destinationPort"); }
  void onPayloadType() override { heard.emplace_back("payloadType"); }
  void onDynamic() override { heard.emplace_back("dynamic"); }
  std::vector<std::string> heard;
};

/// Hears an input without keeping it alive, as what observes an input from the side does.
struct InputRecorder : ConfigInput::NotifieeConst {
  explicit InputRecorder(Zav::Ptr<ConfigInput const> const& input) {
    isWeakReferenceIs(true);
    notifierIs(input);
    isRegisteredNotifieeIs(true);
  }
  void onDecapGroup(Zav::Name name) override {
    auto const input = notifier();  // a reference, even while the input is being freed
    auto const group = input->decapGroup(name);
    heard.push_back(std::string(name) + (group && group->parent() == input.get() ? "+" : "-"));
    if (onName) onName(input);
  }
  std::vector<std::string> heard;
  std::function<void(Zav::Ptr<ConfigInput const> const&)> onName;
};

DecapIntfKey key(char const* intf) { return {IntfId(intf), Tivor::ipv4}; }

TEST(DecapGroup, TellsOfEachChangeOnce) {
  auto const input = configInputFactory("input");
  auto const group = input->decapGroupIs("g");
  GroupRecorder recorder(group);
  IpGenAddr const address("192.0.2.1");

  group->decapIpIs(address, true);
  group->decapIpIs(address, true);
  group->decapIpIs(address, false);
  EXPECT_FALSE(group->decapIp(address));
  EXPECT_TRUE(group->decapIpHas(address));
  EXPECT_FALSE(group->decapIpDel(IpGenAddr("192.0.2.9")));

  group->destinationPortIs(0);
  group->destinationPortIs(4789);
  group->destinationPortIs(4789);
  group->tunnelTypeIs(static_cast<TunnelType>(9));  // kept as it came
  group->payloadTypeIs(mpls);
  group->dynamicIs(true);
  EXPECT_EQ(group->tunnelType(), static_cast<TunnelType>(9));
  EXPECT_EQ(recorder.heard,
            (std::vector<std::string>{"decapIp 192.0.2.1",
                                      "decapIp 192.0.2.1",
                                      "destinationPort",
                                      "tunnelType",
                                      "payloadType",
                                      "dynamic"}));
}

TEST(DecapGroup, StoresAnInterfaceRecordUnderTheKeyItIsGiven) {
  auto const input = configInputFactory("input");
  auto const group = input->decapGroupIs("g");
  GroupRecorder recorder(group);
  DecapIntf const record(key("Ethernet2"), all, true);

  group->decapIntfIs(key("Ethernet1"), record);
  group->decapIntfIs(key("Ethernet1"), record);
  EXPECT_EQ(group->decapIntf(key("Ethernet1")), record);
  EXPECT_EQ(group->decapIntf(key("Ethernet2")), DecapIntf());
  EXPECT_EQ(group->decapIntfDel(key("Ethernet2")), DecapIntf());
  EXPECT_EQ(recorder.heard.size(), 1U);

  for (int i = 1; i <= 5; ++i) group->decapIpIs(IpGenAddr("10.0.0." + std::to_string(i)), true);
  recorder.heard.clear();
  group->decapIpDelAll();
  group->decapIntfDelAll();
  EXPECT_EQ(recorder.heard.size(), 6U);
  EXPECT_EQ(group->decapIpCount() + group->decapIntfCount(), 0U);
}

TEST(ConfigInput, MakesEachGroupOnceAndParentsItWhileItHoldsIt) {
  auto const input = configInputFactory("input");
  InputRecorder recorder(input);
  auto const group = input->decapGroupIs("g");
  EXPECT_EQ(input->decapGroupIs("g"), group);
  EXPECT_EQ(group->parent(), input.get());
  EXPECT_EQ(group->parentAttrName(), "decapGroup");
  EXPECT_EQ(group->fullName(), "input/g");
  auto const unnamed = input->decapGroupIs("");
  EXPECT_EQ(input->decapGroup(""), unnamed);

  group->destinationPortIs(4789);
  EXPECT_EQ(input->decapGroupDel("g"), group);
  EXPECT_EQ(input->decapGroupDel("g"), nullptr);
  EXPECT_EQ(input->decapGroupDel(""), unnamed);
  EXPECT_EQ(group->parent(), nullptr);
  EXPECT_EQ(group->parentAttrName(), "");
  EXPECT_EQ(group->destinationPort(), 4789);
  EXPECT_EQ(input->decapGroup("g"), nullptr);
  EXPECT_NE(input->decapGroupIs("g"), group);  // a removed group is never taken back
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"g+", "+", "g-", "-", "g+"}));
}

TEST(ConfigInput, WhenItGoesItsObserversHearEachGroupLeave) {
  std::size_t const groupsBefore = liveGroups();
  std::size_t const inputsBefore = liveInputs();
  auto input = configInputFactory("input");
  Zav::Ptr<DecapGroup> const kept = input->decapGroupIs("a");
  input->decapGroupIs("b");
  input->decapGroupIs("c");
  InputRecorder recorder(input);

  input = nullptr;
  EXPECT_EQ(recorder.heard.size(), 3U);
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_EQ(recorder.notifier(), nullptr);
  EXPECT_EQ(liveInputs(), inputsBefore);
  EXPECT_EQ(liveGroups(), groupsBefore + 1);
}

TEST(ConfigInput, AnObserverThatKeepsTheInputWhileItGoesKeepsItWhole) {
  std::size_t const inputsBefore = liveInputs();
  auto input = configInputFactory("input");
  input->decapGroupIs("a");
  input->decapGroupIs("b");
  Zav::Ptr<ConfigInput const> rescued;
  InputRecorder recorder(input);
  recorder.onName = [&](Zav::Ptr<ConfigInput const> const& held) { rescued = held; };

  input = nullptr;
  ASSERT_EQ(rescued, recorder.notifier());
  EXPECT_EQ(rescued->decapGroupCount(), 0U);
  std::ranges::sort(recorder.heard);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"a-", "b-"}));  // reachable no more

  recorder.onName = nullptr;
  Zav::Ptr<ConfigInput>(const_cast<ConfigInput*>(rescued.get()))->decapGroupIs("c");
  rescued = nullptr;
  EXPECT_EQ(liveInputs(), inputsBefore);
  EXPECT_EQ(recorder.heard.size(), 4U);
}

TEST(ConfigInput, ReleasesAGroupThatWasRenamedAfterItWasMade) {
  std::size_t const groupsBefore = liveGroups();
  for (bool const destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "emptied");
    auto input = configInputFactory("input");
    InputRecorder recorder(input);
    Zav::Ptr<DecapGroup> renamed = input->decapGroupIs("old");
    GroupRecorder groupRecorder(renamed);
    renamed->nameIsFromBackup("new");
    EXPECT_EQ(input->decapGroup("old"), renamed);  // it keeps its place
    EXPECT_TRUE(groupRecorder.heard.empty());
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"old+"});

    if (destroy) {
      input = nullptr;
    } else {
      input->decapGroupDelAll();
      EXPECT_EQ(input->decapGroupCount(), 0U);
    }
    EXPECT_EQ(renamed->parent(), nullptr);
    EXPECT_EQ(recorder.heard.size(), 2U);
    groupRecorder.notifierIs(nullptr);
    renamed = nullptr;
    EXPECT_EQ(liveGroups(), groupsBefore);
  }
}

struct ConfigRecorder : Config::NotifieeConst {
  explicit ConfigRecorder(Zav::Ptr<Config const> const& config) {
    notifierIs(config);
    isRegisteredNotifieeIs(true);
  }
  void onDecapGroup(Zav::Name name) override { heard.emplace_back(name); }
  void onReady() override { heard.emplace_back("ready"); }
  std::vector<std::string> heard;
};

TEST(Config, RefersToGroupsByNameAndKeepsThemAsTheyWere) {
  auto const config = configFactory();
  ConfigRecorder recorder(config);
  EXPECT_EQ(config->name(), "");
  auto const input = configInputFactory("input");
  auto const group = input->decapGroupIs("g");
  group->dynamicIs(true);

  config->decapGroupIs(group);
  config->decapGroupIs(group);
  input->decapGroupDel("g");
  EXPECT_EQ(config->decapGroup("g"), group);
  EXPECT_TRUE(group->dynamic());
  EXPECT_EQ(group->parent(), nullptr);

  auto const other = configInputFactory("other")->decapGroupIs("g");
  config->decapGroupIs(other);
  EXPECT_EQ(config->decapGroup("g"), other);
  EXPECT_EQ(config->decapGroupDel("absent"), nullptr);
  EXPECT_EQ(config->decapGroupDel("g"), other);
  EXPECT_EQ(config->decapGroup("g"), nullptr);

  config->readyIs(false);
  config->readyIs(true);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"g", "g", "g", "ready"}));
}

TEST(Config, RefusesANullGroupAndChangesNothing) {
  auto const config = configFactory();
  ConfigRecorder recorder(config);
  std::string const error = errorOf([&] { config->decapGroupIs(nullptr); });
  EXPECT_EQ(error,
            "null _decapGroup parameter to mutator for Tunnel::Decap::Config::decapGroup not "
            "allowed\"");
  EXPECT_EQ(config->decapGroupCount(), 0U);
  EXPECT_TRUE(recorder.heard.empty());
}

TEST(Config, ReleasesEveryGroupThatItRefersTo) {
  std::size_t const groupsBefore = liveGroups();
  for (bool const destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "emptied");
    auto config = configFactory();
    {
      auto const input = configInputFactory("input");
      config->decapGroupIs(input->decapGroupIs("a"));
      auto const renamed = input->decapGroupIs("old");
      config->decapGroupIs(renamed);
      renamed->nameIsFromBackup("new");
    }
    EXPECT_NE(config->decapGroup("old"), nullptr);
    ASSERT_EQ(liveGroups(), groupsBefore + 2);
    if (destroy) {
      config = nullptr;
    } else {
      config->decapGroupDelAll();
      EXPECT_EQ(config->decapGroupCount(), 0U);
    }
    EXPECT_EQ(liveGroups(), groupsBefore);
  }
}

TEST(ConfigInput, ReflectionMakesGroupsByName) {
  Zav::ZavType const* const type = Zav::typeNode("Tunnel::Decap::ConfigInput");
  auto const input = type->construct({Zav::wrap(Zav::Name("input"))});
  RawRecorder raw;
  auto const forwarder = type->genericIfNotifiee(&raw);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(Zav::unwrap<Zav::Ptr<Zav::Entity>>(input));
  observer->isRegisteredNotifieeIs(true);
  auto const name = [](char const* text) { return Zav::wrap(Zav::Name(text)); };

  EXPECT_EQ(input->get("decapGroup", name("g")), nullptr);
  // The name comes as the mutator's argument, or as the key; either way the group is answered.
  auto const made = input->set("decapGroup", name("g"));
  ASSERT_NE(made, nullptr);
  auto const group = Zav::unwrap<Zav::Ptr<DecapGroup>>(made);
  EXPECT_EQ(Zav::unwrap<Zav::Ptr<DecapGroup>>(input->get("decapGroup", name("g"))), group);
  EXPECT_EQ(Zav::unwrap<Zav::Ptr<DecapGroup>>(input->set("decapGroup", name("g"), {})), group);
  EXPECT_EQ(input->count("decapGroup"), 1U);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->parent(), Zav::unwrap<Zav::Ptr<Zav::Entity>>(input).get());
  EXPECT_TRUE(input->contains("decapGroup", name("g")));
  EXPECT_EQ(input->count("decapGroup"), 1U);
  auto member = input->iterator("decapGroup");
  EXPECT_EQ(member.key()->strRep(), "'g'");
  EXPECT_EQ(Zav::unwrap<Zav::Ptr<DecapGroup>>(member.value()), group);
  EXPECT_FALSE(input->iterator("decapGroup", name("absent")));
  // Every entity reaches its children by name, whichever collection holds them.
  EXPECT_EQ(Zav::unwrap<Zav::Ptr<Zav::Entity>>(input->get("entity", name("g"))), group);
  EXPECT_FALSE(input->contains("entity", name("absent")));
  EXPECT_THROW(input->remove("entity", name("g")), Zav::OpNotSupportedException);

  auto const groupHandle = input->get("decapGroup", name("g"));
  groupHandle->set("destinationPort", Zav::wrap(U16{4789}));
  EXPECT_EQ(group->destinationPort(), 4789);
  EXPECT_THROW(groupHandle->remove("tunnelType", {}), Zav::OpNotSupportedException);
  EXPECT_EQ(input->remove("decapGroup", name("g"))->type(), &DecapGroup::_zavType);
  EXPECT_EQ(group->parent(), nullptr);
  EXPECT_EQ(raw.heard, (std::vector<std::string>{"258 'g'", "258 'g'"}));
}

TEST(Config, ReflectionStoresTheGroupItIsGiven) {
  auto const config = Zav::typeNode("Tunnel::Decap::Config")->construct({});
  auto const group = configInputFactory("input")->decapGroupIs("g");
  config->set("decapGroup", Zav::wrap(group));
  EXPECT_EQ(Zav::unwrap<Zav::Ptr<DecapGroup>>(config->get("decapGroup", Zav::wrap(Zav::Name("g")))),
            group);
  EXPECT_EQ(config->iterator("decapGroup").key()->strRep(), "'g'");
  EXPECT_THROW(config->set("decapGroup", {}), Zav::RangeException);
  config->set("ready", Zav::wrap(true));
  EXPECT_THROW(config->remove("ready", {}), Zav::OpNotSupportedException);
  EXPECT_EQ(config->count("decapGroup"), 1U);
}

}  // namespace
