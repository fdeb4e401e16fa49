// The static and nexthop-group tunnel configuration: entries that hold their own key, and the three
// entities that keep them.

#include <algorithm>
#include <concepts>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/fib/NexthopGroupTunnelConfig.h>
#include <tunnel/fib/StaticTunnelConfig.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

#include "support/Outline.h"
#include "support/RawRecorder.h"
#include "support/Samples.h"

namespace {

using namespace Testing;
using Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry;
using Tunnel::Static::StaticTunnelConfigEntry;

StaticTunnelConfigEntry staticEntry(char const* name, U32 n) {
  StaticTunnelConfigEntry entry(name);
  entry.tepIs(IpGenPrefix("10.1.0." + std::to_string(n) + "/32"));
  entry.viaIs(mplsVia(n));
  entry.backupViaIs(mplsVia(n + 1));
  return entry;
}

NexthopGroupTunnelConfigEntry nexthopGroupEntry(char const* tep, char const* nhgName) {
  NexthopGroupTunnelConfigEntry entry{IpGenPrefix(tep)};
  entry.nhgNameIs(nhgName);
  return entry;
}

// ---- The entries
// ---------------------------------------------------------------------------------

TEST(StaticTunnelConfigEntry, HasTheStringFormOfItsFourFields) {
  EXPECT_EQ(valueToStrep(staticEntry("t1", 1)),
            "Value('Tunnel::Static::StaticTunnelConfigEntry', ** {'name': 't1', "
            "'tep': 10.1.0.1/32, "
            "'via': Value('Tunnel::TunnelTable::MplsVia', ** {'nexthop': 10.0.0.1, 'intfId': "
            "Ethernet1, 'labels': push 16 17}), "
            "'backupVia': Value('Tunnel::TunnelTable::MplsVia', ** {'nexthop': 10.0.0.2, "
            "'intfId': Ethernet2, 'labels': push 16 17})})");
  expectReadsBack(staticEntry("t1", 1));
  expectReadsBack(StaticTunnelConfigEntry());
  EXPECT_EQ(logged(staticEntry("t1", 1)),
            join({logged(Zav::String("t1")),
                  logged(IpGenPrefix("10.1.0.1/32")),
                  logged(mplsVia(1)),
                  logged(mplsVia(2))}));
}

TEST(StaticTunnelConfigEntry, EqualsOnlyWithEveryFieldEqual) {
  StaticTunnelConfigEntry const entry = staticEntry("t1", 1);
  std::vector<StaticTunnelConfigEntry> const others{
      staticEntry("t2", 1),
      with(entry, [](auto& e) { e.tepIs(IpGenPrefix("10.1.0.1/31")); }),
      with(entry, [](auto& e) { e.viaIs(mplsVia(3)); }),
      with(entry, [](auto& e) { e.backupViaIs(MplsVia()); }),
  };
  for (auto const& other : others) EXPECT_FALSE(other == entry) << valueToStrep(other);

  EXPECT_TRUE(!StaticTunnelConfigEntry(""));
  EXPECT_FALSE(!StaticTunnelConfigEntry("t1"));
  EXPECT_FALSE(!with(StaticTunnelConfigEntry(""), [](auto& e) { e.viaIs(mplsVia(1)); }));
}

TEST(NexthopGroupTunnelConfigEntry, HasTheStringFormOfItsTwoFields) {
  auto const entry = nexthopGroupEntry("2001:db8::/32", "group");
  EXPECT_EQ(valueToStrep(entry),
            "Value('Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry', ** {'tep': "
            "2001:db8::/32, 'nhgName': 'group'})");
  expectReadsBack(entry);
  expectReadsBack(NexthopGroupTunnelConfigEntry());
  EXPECT_EQ(logged(entry),
            join({logged(IpGenPrefix("2001:db8::/32")), logged(Zav::String("group"))}));

  EXPECT_TRUE(!NexthopGroupTunnelConfigEntry());
  EXPECT_FALSE(!nexthopGroupEntry("none", "group"));
  EXPECT_FALSE(!NexthopGroupTunnelConfigEntry(IpGenPrefix("10.0.0.0/8")));
  EXPECT_FALSE(nexthopGroupEntry("10.0.0.0/8", "a") == nexthopGroupEntry("10.0.0.0/8", "b"));
  EXPECT_FALSE(nexthopGroupEntry("10.0.0.0/8", "a") == nexthopGroupEntry("10.0.0.0/9", "a"));
}

TEST(ConfigEntries, NameTheFieldThatFailsToParse) {
  auto const parse = [](std::string const& text) {
    return Zav::strepToValue<NexthopGroupTunnelConfigEntry>(Zav::String(text));
  };
  EXPECT_EQ(errorOf([&] {
              parse(
                  "Value('Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry', ** {'tep': "
                  "10.0.0.0/40, 'nhgName': 'g'})");
            }),
            "tep: '40' is not a number from 0 to 32");
  EXPECT_THROW(parse("Value('Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry', ** {'tep': "
                     "10.0.0.0/8})"),
               Zav::RangeException);
  std::string const viaText(valueToStrep(staticEntry("t1", 1)));
  std::string const broken = viaText.substr(0, viaText.find("'backupVia'")) + "'backupVia': 7})";
  std::string const error =
      errorOf([&] { Zav::strepToValue<StaticTunnelConfigEntry>(Zav::String(broken)); });
  EXPECT_TRUE(error.starts_with("backupVia")) << error;
}

TEST(ConfigEntries, ReflectionLeavesTheKeyAloneAndHasNoHash) {
  auto const fixed = Zav::wrap(staticEntry("t1", 1));
  EXPECT_THROW(fixed->set("name", Zav::wrap(Zav::String("t2"))), Zav::OpNotSupportedException);
  fixed->set("tep", Zav::wrap(IpGenPrefix("10.9.0.0/16")));
  EXPECT_EQ(Zav::unwrap<StaticTunnelConfigEntry>(fixed).tep(), IpGenPrefix("10.9.0.0/16"));
  EXPECT_EQ(Zav::unwrap<StaticTunnelConfigEntry>(fixed).name(), "t1");
  EXPECT_THROW(fixed->hash(), Zav::UnhashableException);

  auto const group = Zav::wrap(nexthopGroupEntry("10.0.0.0/8", "a"));
  EXPECT_THROW(group->set("tep", Zav::wrap(IpGenPrefix("10.0.0.0/9"))),
               Zav::OpNotSupportedException);
  group->set("nhgName", Zav::wrap(Zav::String("b")));
  EXPECT_EQ(Zav::unwrap<NexthopGroupTunnelConfigEntry>(group),
            nexthopGroupEntry("10.0.0.0/8", "b"));
  EXPECT_THROW(group->hash(), Zav::UnhashableException);
  EXPECT_TRUE(Zav::unwrap<bool>(
      group->evaluate(Zav::AttributeOp::equals, Zav::wrap(nexthopGroupEntry("10.0.0.0/8", "b")))));
}

// ---- The three entities, which keep their entries alike
// ---------------------------------------------------------

template <typename Owner>
struct Samples;

template <>
struct Samples<Tunnel::Static::Config> {
  using Entry = StaticTunnelConfigEntry;
  static auto make() { return Tunnel::Static::configFactory("static"); }
  static Entry first() { return staticEntry("t1", 1); }
  static Entry firstChanged() {
    return with(first(), [](Entry& e) { e.viaIs(mplsVia(5)); });
  }
  static Entry second() { return staticEntry("t2", 2); }
  static Zav::String keyOf(Entry const& entry) { return entry.name(); }
  static Zav::String absent() { return "t9"; }
};

struct NexthopGroupSamples {
  using Entry = NexthopGroupTunnelConfigEntry;
  static Entry first() { return nexthopGroupEntry("10.0.0.0/8", "a"); }
  static Entry firstChanged() { return nexthopGroupEntry("10.0.0.0/8", "b"); }
  // The same address under another length is another key.
  static Entry second() { return nexthopGroupEntry("10.0.0.0/16", "a"); }
  static IpGenPrefix keyOf(Entry const& entry) { return entry.tep(); }
  static IpGenPrefix absent() { return IpGenPrefix("2001:db8::/32"); }
};

template <>
struct Samples<Tunnel::NexthopGroup::ConfigInput> : NexthopGroupSamples {
  static auto make() { return Tunnel::NexthopGroup::configInputFactory("input"); }
};

template <>
struct Samples<Tunnel::NexthopGroup::Config> : NexthopGroupSamples {
  static auto make() { return Tunnel::NexthopGroup::configFactory(); }
};

/// Writes down each key that it hears, and whether the entity held it then.
template <typename Owner>
struct Recorder : Owner::NotifieeConst {
  using Key = decltype(Samples<Owner>::absent());
  // The static configuration hands its observers the name by value.
  using Handed = std::conditional_t<std::same_as<Owner, Tunnel::Static::Config>, Key, Key const&>;

  explicit Recorder(Zav::Ptr<Owner const> const& owner) {
    this->notifierIs(owner);
    this->isRegisteredNotifieeIs(true);
  }
  void onEntry(Handed key) override {
    auto const owner = this->notifier();
    heard.push_back(std::string(Zav::valueToStrep(key)) + (owner->entryHas(key) ? "+" : "-"));
  }
  std::vector<std::string> heard;
};

template <typename Owner>
class ConfigCollection : public testing::Test {
 protected:
  using Sample = Samples<Owner>;
  static std::string text(auto const& key) { return std::string(Zav::valueToStrep(key)); }

  Zav::Ptr<Owner> const config_ = Sample::make();
  Recorder<Owner> recorder_{config_};
};

using Configs = testing::Types<Tunnel::Static::Config, Tunnel::NexthopGroup::ConfigInput,
                               Tunnel::NexthopGroup::Config>;
TYPED_TEST_SUITE(ConfigCollection, Configs);

TYPED_TEST(ConfigCollection, KeepsEachEntryUnderItsOwnKeyAndTellsOnlyOfChanges) {
  using S = typename TestFixture::Sample;
  auto& config = *this->config_;
  std::string const first = this->text(S::keyOf(S::first()));
  std::string const second = this->text(S::keyOf(S::second()));

  config.entryIs(S::first());
  config.entryIs(S::first());
  config.entryIs(S::firstChanged());
  config.entryIs(S::second());
  EXPECT_EQ(config.entryCount(), 2U);
  EXPECT_EQ(config.entry(S::keyOf(S::first())), S::firstChanged());
  EXPECT_EQ(config.entry(S::absent()), typename S::Entry());

  EXPECT_EQ(config.entryDel(S::absent()), typename S::Entry());
  config.entryNotify(S::absent());
  EXPECT_EQ(config.entryDel(S::keyOf(S::first())), S::firstChanged());
  EXPECT_EQ(this->recorder_.heard,
            (std::vector<std::string>{first + "+",
                                      first + "+",
                                      second + "+",
                                      this->text(S::absent()) + "-",
                                      first + "-"}));

  this->recorder_.heard.clear();
  config.entryIs(S::first());
  config.entryDelAll();
  config.entryDelAll();
  EXPECT_EQ(config.entryCount(), 0U);
  EXPECT_EQ(this->recorder_.heard.size(), 3U);  // one addition, then two removals
}

TYPED_TEST(ConfigCollection, ReflectionStoresAnEntryUnderItsOwnKey) {
  using S = typename TestFixture::Sample;
  auto const config = Zav::wrap(Zav::Ptr<Zav::Entity>(this->config_));
  RawRecorder raw;
  auto const forwarder = config->type()->genericIfNotifiee(&raw);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(this->config_);
  observer->isRegisteredNotifieeIs(true);

  auto const key = Zav::wrap(S::keyOf(S::first()));
  config->set("entry", Zav::wrap(S::absent()), Zav::wrap(S::first()));
  config->set("entry", {}, Zav::wrap(S::second()));
  EXPECT_EQ(config->count("entry"), 2U);
  EXPECT_TRUE(config->contains("entry", key));
  EXPECT_FALSE(config->contains("entry", Zav::wrap(S::absent())));
  EXPECT_EQ(Zav::unwrap<typename S::Entry>(config->get("entry", key)), S::first());
  EXPECT_EQ(Zav::unwrap<typename S::Entry>(config->get("entry", Zav::wrap(S::absent()))),
            typename S::Entry());
  EXPECT_THROW(config->call("entry"), Zav::OpNotSupportedException);

  std::vector<std::string> walked;
  for (auto each = config->iterator("entry"); each; ++each) {
    walked.push_back(std::string(each.key()->strRep()));
    EXPECT_EQ(S::keyOf(Zav::unwrap<typename S::Entry>(each.value())),
              Zav::unwrap<decltype(S::absent())>(each.key()));
  }
  EXPECT_EQ(walked.size(), 2U);
  EXPECT_FALSE(config->iterator("entry", Zav::wrap(S::absent())));
  EXPECT_TRUE(config->iterator("entry", key));

  EXPECT_EQ(Zav::unwrap<typename S::Entry>(config->remove("entry", key)), S::first());
  EXPECT_EQ(Zav::unwrap<typename S::Entry>(config->remove("entry", key)), typename S::Entry());
  EXPECT_EQ(raw.heard.size(), 3U);
  EXPECT_EQ(raw.heard.front(), "258 " + std::string(key->strRep()));
  EXPECT_EQ(std::string(config->get("name")->strRep()),
            "'" + std::string(this->config_->name()) + "'");
}

// ---- What differs between them
// ------------------------------------------------------------------------

TEST(NexthopGroupConfig, HasNoNameAndStaysInItsProcess) {
  EXPECT_EQ(Tunnel::NexthopGroup::configFactory()->name(), "");
  EXPECT_FALSE(Tunnel::NexthopGroup::configFactory()->zavHasAttrLogInterface());
  EXPECT_TRUE(Tunnel::NexthopGroup::configInputFactory("input")->zavHasAttrLogInterface());
  EXPECT_TRUE(Tunnel::Static::configFactory("static")->zavHasAttrLogInterface());
  EXPECT_EQ(Zav::typeNode("Tunnel::NexthopGroup::Config")->newEntityForDir, nullptr);
  Zav::ZavType const* const input = Zav::typeNode("Tunnel::NexthopGroup::ConfigInput");
  EXPECT_EQ(input->newEntityForDir("input", nullptr)->name(), "input");
  EXPECT_EQ(Zav::typeNode("Tunnel::Static::Config")->newEntityForDir("static", nullptr)->name(),
            "static");
}

TEST(Descriptors, OfTheConfiguration) {
  std::string const entity = "Entity(name) 282ffff" + Testing::entityOutline;
  expectRegistered(
      "Tunnel::Static::",
      {
          {"StaticTunnelConfigEntry", "(name) 81ffff 2a:name 3s:tep 4s:via 5s:backupVia"},
          {"Config", entity + " 258M:entry"},
      });
  expectRegistered("Tunnel::NexthopGroup::",
                   {
                       {"ConfigInput", entity + " 258M:entry"},
                       {"NexthopGroupTunnelConfigEntry", "(tep) 81ffff 2a:tep 3s:nhgName"},
                   });
  auto const all = Zav::typeNodes();
  auto const config = std::ranges::find(all, Zav::typeNode("Tunnel::NexthopGroup::Config"));
  ASSERT_NE(config, all.end());
  EXPECT_EQ(config[-1], Zav::typeNode("Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry"));
  EXPECT_TRUE(outlineOf(**config).ends_with(Testing::entityOutline + " 258m:entry"));
  EXPECT_TRUE(outlineOf(**config).starts_with("Entity() 202ffff"));
  EXPECT_EQ((*config)->construct({})->type(), *config);
  EXPECT_STREQ(Zav::typeNode("Tunnel::Static::Config")->attribute("entry")->keyAttrName, "name");
  EXPECT_STREQ(Zav::typeNode("Tunnel::NexthopGroup::Config")->attribute("entry")->keyAttrName,
               "tep");
}

}  // namespace
