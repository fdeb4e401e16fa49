// The observer class of every entity type, written as a user writes one: each handler spelt as
// the type declares it, with `override`, heard when the entity changes, in its declared slot.

#include <concepts>
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/DecapGroup.h>
#include <tunnel/fib/NexthopGroupTunnelConfig.h>
#include <tunnel/fib/StaticTunnelConfig.h>
#include <tunnel/fib/TunnelFib.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>
#include <zav/log/AdapterOf.h>

#include "support/RawRecorder.h"

namespace {

using namespace Tunnel::TunnelTable;
using Names = std::vector<std::string>;

/// An observer of `T` that writes down each handler that it hears.
template <typename T>
struct Hearing : T::NotifieeConst {
  // Registration comes last, and runs while the derived observer is still under construction: a
  // change made at that moment would reach the base handlers and go unrecorded. So the callers
  // below change the entity only once the constructor has returned. The members need this->
  // because they come from a base that depends on T.
  explicit Hearing(Zav::Ptr<T> const& entity) {
    this->notifierIs(entity);
    this->isRegisteredNotifieeIs(true);
  }
  void heard(char const* handler) { names.emplace_back(handler); }

  Names names;
};

// ---- The observers, their handlers in the order that their types declare them

struct RibNames : Hearing<TunnelRibNameIdMap> {
  using Hearing::Hearing;
  // The two overloads of onNameToId are told apart by the text: the one for a single name records
  // its parameter in brackets, the one for the whole collection does not. The other observers
  // below follow the same spelling.
  void onNameToId(Zav::String /*name*/) override { heard("onNameToId(name)"); }
  void onNameToIdzavImmediate() override { heard("onNameToIdzavImmediate"); }
  void onNameToId() override { heard("onNameToId"); }
  void onCurrentId() override { heard("onCurrentId"); }
};

// For the tables whose entries are the infos themselves, so the keyed handler receives an Info and
// not a TunnelId. As Info is a template parameter, override also proves that T declares its
// handler with exactly this type.
template <typename T, typename Info>
struct InfoTable : Hearing<T> {
  using Hearing<T>::Hearing;
  void onEntry(Info const& /*info*/) override { this->heard("onEntry(info)"); }
  void onEntryzavImmediate() override { this->heard("onEntryzavImmediate"); }
  void onEntry() override { this->heard("onEntry"); }
};

// The two handlers that come with TunnelTableBase. Observers of particular tables derive from this
// one and so repeat only what their own table adds.
template <typename T>
struct Base : Hearing<T> {
  using Hearing<T>::Hearing;
  void onTableType() override { this->heard("onTableType"); }
  void onTunnelTableId() override { this->heard("onTunnelTableId"); }
};

// Adds the entry collection of a table keyed by TunnelId. The constructor is inherited through
// Base from Hearing, so registering works the same at each level.
template <typename T>
struct Shared : Base<T> {
  using Base<T>::Base;
  void onEntry(TunnelId const& /*key*/) override { this->heard("onEntry(key)"); }
  void onEntryzavImmediate() override { this->heard("onEntryzavImmediate"); }
  void onEntry() override { this->heard("onEntry"); }
};

// Derives from Base and not from Shared, so that onLastAllocatedId can stand before the entry
// handlers, where the table declares it. The position here has no effect on what is heard: the
// order of the record comes from the order of the changes that the case makes.
struct Evpn : Base<EvpnVxlanTunnelTable> {
  using Base::Base;
  void onLastAllocatedId() override { heard("onLastAllocatedId"); }
  void onEntry(TunnelId const& /*key*/) override { heard("onEntry(key)"); }
  void onEntryzavImmediate() override { heard("onEntryzavImmediate"); }
  void onEntry() override { heard("onEntry"); }
};

// Here the extra attribute is declared after the entries, so Shared can supply everything before
// it.
struct Nexthop : Shared<NexthopTunnelTable> {
  using Shared::Shared;
  void onNextAvailableIndex() override { heard("onNextAvailableIndex"); }
};

// Has a second collection, keyed by HwTunnelKey, with a keyed handler, an immediate one and one
// for the whole, like the entries.
struct NexthopHw : Shared<NexthopHwTunnelTable> {
  using Shared::Shared;
  void onHwKeyToTunnelId(HwTunnelKey const& /*key*/) override { heard("onHwKeyToTunnelId(key)"); }
  void onHwKeyToTunnelIdzavImmediate() override { heard("onHwKeyToTunnelIdzavImmediate"); }
  void onHwKeyToTunnelId() override { heard("onHwKeyToTunnelId"); }
};

// The entries of a rib are keyed by prefix and not by TunnelId, and its own attribute is the id.
struct Rib : Hearing<TunnelRib> {
  using Hearing::Hearing;
  void onId() override { heard("onId"); }
  void onEntry(Tivor::IpGenPrefix const& /*tep*/) override { heard("onEntry(tep)"); }
  void onEntryzavImmediate() override { heard("onEntryzavImmediate"); }
  void onEntry() override { heard("onEntry"); }
};

// The key is passed by value here, as the type declares it; a reference in its place would make
// override fail to compile.
struct RibConvergence : Hearing<TunnelConvergence> {
  using Hearing::Hearing;
  void onTunnelRibConvergenceSeqno(TunnelRibId /*id*/) override {
    heard("onTunnelRibConvergenceSeqno(id)");
  }
  void onTunnelRibConvergenceSeqnozavImmediate() override {
    heard("onTunnelRibConvergenceSeqnozavImmediate");
  }
  void onTunnelRibConvergenceSeqno() override { heard("onTunnelRibConvergenceSeqno"); }
};

struct LuConvergence : Hearing<BgpLuConvergence> {
  using Hearing::Hearing;
  void onBgpLuConverged() override { heard("onBgpLuConverged"); }
  void onBgpLuConvergenceSeqno() override { heard("onBgpLuConvergenceSeqno"); }
};

struct Catalogue : Hearing<TunnelTableInfoCollection> {
  using Hearing::Hearing;
  void onTableInfo(Zav::String /*key*/) override { heard("onTableInfo(key)"); }
  void onTableInfozavImmediate() override { heard("onTableInfozavImmediate"); }
  void onTableInfo() override { heard("onTableInfo"); }
};

// Five collections of three handlers each, fifteen in all. The entries are keyed by TunnelId, the
// four encapsulations by EncapId.
struct Fib : Hearing<Tunnel::TunnelFib::TunnelFib> {
  using Hearing::Hearing;
  using EncapId = Tunnel::TunnelTable::EncapId;
  void onEntry(TunnelId const& /*key*/) override { heard("onEntry(key)"); }
  void onEntryzavImmediate() override { heard("onEntryzavImmediate"); }
  void onEntry() override { heard("onEntry"); }
  void onLabelStackEncap(EncapId /*key*/) override { heard("onLabelStackEncap(key)"); }
  void onLabelStackEncapzavImmediate() override { heard("onLabelStackEncapzavImmediate"); }
  void onLabelStackEncap() override { heard("onLabelStackEncap"); }
  void onIpsecGreEncap(EncapId /*key*/) override { heard("onIpsecGreEncap(key)"); }
  void onIpsecGreEncapzavImmediate() override { heard("onIpsecGreEncapzavImmediate"); }
  void onIpsecGreEncap() override { heard("onIpsecGreEncap"); }
  void onIpsecVtiEncap(EncapId /*key*/) override { heard("onIpsecVtiEncap(key)"); }
  void onIpsecVtiEncapzavImmediate() override { heard("onIpsecVtiEncapzavImmediate"); }
  void onIpsecVtiEncap() override { heard("onIpsecVtiEncap"); }
  void onGreEncap(EncapId /*key*/) override { heard("onGreEncap(key)"); }
  void onGreEncapzavImmediate() override { heard("onGreEncapzavImmediate"); }
  void onGreEncap() override { heard("onGreEncap"); }
};

struct StaticConfig : Hearing<Tunnel::Static::Config> {
  using Hearing::Hearing;
  void onEntry(Zav::String /*name*/) override { heard("onEntry(name)"); }
  void onEntryzavImmediate() override { heard("onEntryzavImmediate"); }
  void onEntry() override { heard("onEntry"); }
};

// Serves both ConfigInput and Config of the nexthop groups, which declare the same three handlers.
template <typename T>
struct NexthopGroupConfig : Hearing<T> {
  using Hearing<T>::Hearing;
  void onEntry(Tivor::IpGenPrefix const& /*tep*/) override { this->heard("onEntry(tep)"); }
  void onEntryzavImmediate() override { this->heard("onEntryzavImmediate"); }
  void onEntry() override { this->heard("onEntry"); }
};

namespace Decap = Tunnel::Decap;

// Two collections come first and four single attributes after them, ten handlers in all; the case
// below changes the group in that same order.
struct Group : Hearing<Decap::DecapGroup> {
  using Hearing::Hearing;
  void onDecapIp(Tivor::IpGenAddr const& /*address*/) override { heard("onDecapIp(address)"); }
  void onDecapIpzavImmediate() override { heard("onDecapIpzavImmediate"); }
  void onDecapIp() override { heard("onDecapIp"); }
  void onDecapIntf(Decap::DecapIntfKey const& /*key*/) override { heard("onDecapIntf(key)"); }
  void onDecapIntfzavImmediate() override { heard("onDecapIntfzavImmediate"); }
  void onDecapIntf() override { heard("onDecapIntf"); }
  void onTunnelType() override { heard("onTunnelType"); }
  void onDestinationPort() override { heard("onDestinationPort"); }
  void onPayloadType() override { heard("onPayloadType"); }
  void onDynamic() override { heard("onDynamic"); }
};

struct GroupInput : Hearing<Decap::ConfigInput> {
  using Hearing::Hearing;
  void onDecapGroup(Zav::Name /*name*/) override { heard("onDecapGroup(name)"); }
  void onDecapGroupzavImmediate() override { heard("onDecapGroupzavImmediate"); }
  void onDecapGroup() override { heard("onDecapGroup"); }
};

struct GroupConfig : Hearing<Decap::Config> {
  using Hearing::Hearing;
  void onDecapGroup(Zav::Name /*name*/) override { heard("onDecapGroup(name)"); }
  void onDecapGroupzavImmediate() override { heard("onDecapGroupzavImmediate"); }
  void onDecapGroup() override { heard("onDecapGroup"); }
  void onReady() override { heard("onReady"); }
};

struct CountersClear : Hearing<Decap::CountersClearConfig> {
  using Hearing::Hearing;
  void onClearCountersRequest(Tivor::IpGenAddr const& /*address*/) override {
    heard("onClearCountersRequest(address)");
  }
  void onClearCountersRequestzavImmediate() override {
    heard("onClearCountersRequestzavImmediate");
  }
  void onClearCountersRequest() override { heard("onClearCountersRequest"); }
};

// Three collections stand between single attributes. Two of them are keyed by the same TunnelType,
// so only the handler's name tells them apart.
struct Capability : Hearing<Decap::Hardware::Capability> {
  using Hearing::Hearing;
  void onIp6DecapFeatureWarning() override { heard("onIp6DecapFeatureWarning"); }
  void onDecapSupported() override { heard("onDecapSupported"); }
  void onDecapIpSrcSupported(Decap::TunnelDecapIpSrc /*source*/) override {
    heard("onDecapIpSrcSupported(source)");
  }
  void onDecapIpSrcSupportedzavImmediate() override { heard("onDecapIpSrcSupportedzavImmediate"); }
  void onDecapIpSrcSupported() override { heard("onDecapIpSrcSupported"); }
  void onDecapTunnelTypeSupported(Decap::TunnelType /*type*/) override {
    heard("onDecapTunnelTypeSupported(type)");
  }
  void onDecapTunnelTypeSupportedzavImmediate() override {
    heard("onDecapTunnelTypeSupportedzavImmediate");
  }
  void onDecapTunnelTypeSupported() override { heard("onDecapTunnelTypeSupported"); }
  void onDecapTunnelIp6DestinationSupported(Decap::TunnelType /*type*/) override {
    heard("onDecapTunnelIp6DestinationSupported(type)");
  }
  void onDecapTunnelIp6DestinationSupportedzavImmediate() override {
    heard("onDecapTunnelIp6DestinationSupportedzavImmediate");
  }
  void onDecapTunnelIp6DestinationSupported() override {
    heard("onDecapTunnelIp6DestinationSupported");
  }
  void onMultiDecapIpSupported() override { heard("onMultiDecapIpSupported"); }
};

struct Status : Hearing<Decap::Hardware::Status> {
  using Hearing::Hearing;
  void onHwResourceFull() override { heard("onHwResourceFull"); }
};

// ---- The classes themselves, which the build checks

/// An observer class of a type derived from `Zav::Entity` itself is only a base: its destructor
/// is pure.
template <typename... T>
constexpr bool observedThroughDerivedClasses = (std::is_abstract_v<typename T::NotifieeConst> &&
                                                ...);

/// A type that streams through an adapter of its own has a concrete `Notifiee`, from which the
/// adapter's forwarding observer derives.
template <typename... T>
constexpr bool forwardedByItsNotifiee =
    ((!std::is_abstract_v<typename T::Notifiee> &&
      std::derived_from<typename T::ZavNboAttrLogSa::ZavNboAttrLogSaAdapter_,
                        typename T::Notifiee>)&&...);

// Checked while compiling, so a type whose observer class stops being abstract breaks the build
// and not a test run. The fold joins the answers with &&, so one wrong type is enough.
static_assert(
    observedThroughDerivedClasses<
        TunnelRibNameIdMap, Tunnel::L3TunnelInfoTable, Tunnel::GreTunnelInfoTable,
        Tunnel::IpsecGreTunnelInfoTable, Tunnel::IpsecVtiTunnelInfoTable, TunnelTableBase,
        TunnelRib, TunnelConvergence, BgpLuConvergence, TunnelTableInfoCollection,
        Tunnel::TunnelFib::TunnelFib, Tunnel::Static::Config, Tunnel::NexthopGroup::ConfigInput,
        Tunnel::NexthopGroup::Config, Decap::DecapGroup, Decap::ConfigInput, Decap::Config,
        Decap::CountersClearConfig, Decap::Hardware::Capability, Decap::Hardware::Status>);
// Types that derive from TunnelTableBase rather than from Entity itself have an observer class
// that can be instantiated as it is; these two stand for them.
static_assert(!std::is_abstract_v<L3IntfTunnelTableBase::NotifieeConst> &&
              !std::is_abstract_v<LdpTunnelTable::NotifieeConst>);
// TunnelRib, TunnelFib, the Config of the nexthop groups and the Config of the decap groups stand
// in the first list but not here, so nothing is asserted of their Notifiee. A type in this list
// must have a ZavNboAttrLogSa with an adapter, since the check names both.
static_assert(forwardedByItsNotifiee<
              TunnelRibNameIdMap, Tunnel::L3TunnelInfoTable, Tunnel::GreTunnelInfoTable,
              Tunnel::IpsecGreTunnelInfoTable, Tunnel::IpsecVtiTunnelInfoTable, TunnelTableBase,
              L3IntfTunnelTableBase, NexthopTunnelTable, NexthopHwTunnelTable, TunnelConvergence,
              BgpLuConvergence, TunnelTableInfoCollection, Tunnel::Static::Config,
              Tunnel::NexthopGroup::ConfigInput, Decap::DecapGroup, Decap::ConfigInput,
              Decap::CountersClearConfig, Decap::Hardware::Capability, Decap::Hardware::Status>);

// ---- What makes them heard

/// Nothing of the library calls a collection's handler without a key, nor that of an in-process
/// collection with the suffix zavImmediate; a caller reaches them through the observer class.
template <typename Observer, typename... Declared>
void callDirectly(Observer& observer, void (Declared::*... handlers)()) {
  (..., (observer.*handlers)());
}

/// The two attributes of every table, each changed once, to values that no table has.
void changeBase(TunnelTableBase& table) {
  table.tableTypeIs(TunnelType(14));
  // The qualified name calls the setter of the base itself, whichever table is passed, so an
  // override in a derived table is bypassed.
  table.TunnelTableBase::tunnelTableIdIs(TunnelTableIdentifier(14));
}

// Runs the same sequence on a table keyed by TunnelId and returns what was heard. The observer is
// attached before the first change, so the record starts with the two base attributes.
template <typename Table>
Names heardOfSharedTable() {
  auto const table = Zav::allocate<Table>("table");
  Shared<Table> observer(table);
  changeBase(*table);
  table->entryIs(typename Table::Entries::Member(TunnelId(5)));
  // Reaches onEntryzavImmediate through the library. With the direct call that follows, the record
  // is onTableType, onTunnelTableId, onEntry(key), onEntryzavImmediate, onEntry, which is
  // tableHandlers.
  table->entryNotifyCollection();
  // The name onEntry has two overloads; the parameter type of callDirectly accepts only the one
  // without arguments. The call through the pointer is virtual, so it ends in the observer's
  // override.
  callDirectly(observer, &Table::NotifieeConst::onEntry);
  return observer.names;
}

// The collection lives in the process, so the library calls neither handler without a key, and
// both are called directly here. One entry then gives the three names of infoHandlers.
template <typename Table, typename Info>
Names heardOfInfoTable() {
  auto const table = Zav::allocate<Table>("infos");
  InfoTable<Table, Info> observer(table);
  table->entryIs(Info(), true);
  using Declared = typename Table::NotifieeConst;
  callDirectly(observer, &Declared::onEntryzavImmediate, &Declared::onEntry);
  return observer.names;
}

// Takes the config ready made, because the two types are made by factories with different
// parameters.
template <typename Config>
Names heardOfNexthopGroupConfig(Zav::Ptr<Config> const& config) {
  NexthopGroupConfig<Config> observer(config);
  config->entryIs(
      Tunnel::NexthopGroup::NexthopGroupTunnelConfigEntry(Tivor::IpGenPrefix("10.0.0.0/8")));
  using Declared = typename Config::NotifieeConst;
  callDirectly(observer, &Declared::onEntryzavImmediate, &Declared::onEntry);
  return observer.names;
}

// One entity type: its registered name, a function that makes an entity, changes it and returns
// what was heard, and the names that must come out. The function makes a new entity at each call,
// so the cases do not affect each other.
struct Case {
  char const* type;
  std::function<Names()> heard;
  Names handlers;  ///< in the order in which the type declares them
};

// Shared by the cases of the tables that go through heardOfSharedTable. It must be defined before
// cases, because objects of one source file are initialized in the order of their definitions and
// cases copies it.
Names const tableHandlers{
    "onTableType", "onTunnelTableId", "onEntry(key)", "onEntryzavImmediate", "onEntry"};
Names const infoHandlers{"onEntry(info)", "onEntryzavImmediate", "onEntry"};

// The type names must be spelt as the registry has them, since the test compares them with it as a
// set. Within a case, the changes must be made in the order of the declared handlers, as the
// record is compared in sequence.
std::vector<Case> const cases{
    {"Tunnel::TunnelTable::TunnelRibNameIdMap",
     [] {
       auto const map = tunnelRibNameIdMapFactory("names");
       RibNames observer(map);
       // Gives one keyed notification. The two handlers without a key are then called by hand, and
       // the change of currentId comes last because the type declares it last.
       map->nameToIdIs("a", 7);
       using Declared = TunnelRibNameIdMap::NotifieeConst;
       callDirectly(observer, &Declared::onNameToIdzavImmediate, &Declared::onNameToId);
       map->currentIdIs(9);
       return observer.names;
     },
     {"onNameToId(name)", "onNameToIdzavImmediate", "onNameToId", "onCurrentId"}},
    {"Tunnel::L3TunnelInfoTable",
     heardOfInfoTable<Tunnel::L3TunnelInfoTable, Tunnel::L3TunnelInfo>,
     infoHandlers},
    {"Tunnel::GreTunnelInfoTable",
     heardOfInfoTable<Tunnel::GreTunnelInfoTable, Tunnel::GreTunnelInfo>,
     infoHandlers},
    {"Tunnel::IpsecGreTunnelInfoTable",
     heardOfInfoTable<Tunnel::IpsecGreTunnelInfoTable, Tunnel::IpsecGreTunnelInfo>,
     infoHandlers},
    {"Tunnel::IpsecVtiTunnelInfoTable",
     heardOfInfoTable<Tunnel::IpsecVtiTunnelInfoTable, Tunnel::IpsecVtiTunnelInfo>,
     infoHandlers},
    {"Tunnel::TunnelTable::TunnelTableBase",
     [] {
       // Allocated directly, with the base as the complete type, so what is heard comes from the
       // base and from no derived table.
       auto const table = Zav::allocate<TunnelTableBase>("base");
       Base<TunnelTableBase> observer(table);
       changeBase(*table);
       return observer.names;
     },
     {"onTableType", "onTunnelTableId"}},
    {"Tunnel::TunnelTable::L3IntfTunnelTableBase",
     [] {
       auto const table = l3IntfTunnelTableBaseFactory("interfaces");
       Base<L3IntfTunnelTableBase> observer(table);
       changeBase(*table);
       return observer.names;
     },
     {"onTableType", "onTunnelTableId"}},
    {"Tunnel::TunnelTable::BgpLuPushTunnelTable",
     heardOfSharedTable<BgpLuPushTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::BgpLuTunnelTable", heardOfSharedTable<BgpLuTunnelTable>, tableHandlers},
    {"Tunnel::TunnelTable::LdpTunnelTable", heardOfSharedTable<LdpTunnelTable>, tableHandlers},
    {"Tunnel::TunnelTable::RsvpTunnelTable", heardOfSharedTable<RsvpTunnelTable>, tableHandlers},
    {"Tunnel::TunnelTable::TiLfaTunnelTable", heardOfSharedTable<TiLfaTunnelTable>, tableHandlers},
    {"Tunnel::TunnelTable::SrTunnelTable", heardOfSharedTable<SrTunnelTable>, tableHandlers},
    {"Tunnel::TunnelTable::SrTeSegmentListTunnelTable",
     heardOfSharedTable<SrTeSegmentListTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::StaticTunnelTable",
     heardOfSharedTable<StaticTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::NexthopGroupTunnelTable",
     heardOfSharedTable<NexthopGroupTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::GreIntfTunnelTable",
     heardOfSharedTable<GreIntfTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::IpsecGreIntfTunnelTable",
     heardOfSharedTable<IpsecGreIntfTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::IpsecVtiIntfTunnelTable",
     heardOfSharedTable<IpsecVtiIntfTunnelTable>,
     tableHandlers},
    {"Tunnel::TunnelTable::EvpnVxlanTunnelTable",
     [] {
       auto const table = evpnVxlanTunnelTableFactory("evpn");
       Evpn observer(table);
       changeBase(*table);
       // Allocating an id is what changes lastAllocatedId. It comes before the entry, and the
       // entry has a fixed id of 5 that does not depend on it.
       table->newId();
       table->entryIs(EvpnVxlanTunnelEntry(TunnelId(5)));
       table->entryNotifyCollection();
       callDirectly(observer, &EvpnVxlanTunnelTable::NotifieeConst::onEntry);
       return observer.names;
     },
     {"onTableType",
      "onTunnelTableId",
      "onLastAllocatedId",
      "onEntry(key)",
      "onEntryzavImmediate",
      "onEntry"}},
    {"Tunnel::TunnelTable::NexthopTunnelTable",
     [] {
       auto const table = nexthopTunnelTableFactory("nexthop");
       Nexthop observer(table);
       changeBase(*table);
       table->entryIs(TunnelId(5), NexthopTunnelL3Info());
       using Declared = NexthopTunnelTable::NotifieeConst;
       // Both handlers without a key are called by hand here, while the shared tables reach the
       // immediate one through entryNotifyCollection().
       callDirectly(observer, &Declared::onEntryzavImmediate, &Declared::onEntry);
       // Set after the entry to follow the declared order. The exact comparison also shows that
       // adding the entry does not announce this attribute.
       table->nextAvailableIndexIs(3);
       return observer.names;
     },
     {"onTableType",
      "onTunnelTableId",
      "onEntry(key)",
      "onEntryzavImmediate",
      "onEntry",
      "onNextAvailableIndex"}},
    {"Tunnel::TunnelTable::NexthopHwTunnelTable",
     [] {
       auto const table = nexthopHwTunnelTableFactory("hw");
       NexthopHw observer(table);
       changeBase(*table);
       table->entryIs(TunnelId(5), NexthopTunnelL2Info());
       using Declared = NexthopHwTunnelTable::NotifieeConst;
       callDirectly(observer, &Declared::onEntryzavImmediate, &Declared::onEntry);
       // Links the hardware key to the tunnel 5 entered above. The second collection is announced
       // by this call and not by the entry before it, or its handler would be in the record twice.
       table->hwKeyToTunnelIdIs(HwTunnelKey(1, Brel::ChipId(0)), TunnelId(5));
       callDirectly(observer,
                    &Declared::onHwKeyToTunnelIdzavImmediate,
                    &Declared::onHwKeyToTunnelId);
       return observer.names;
     },
     {"onTableType",
      "onTunnelTableId",
      "onEntry(key)",
      "onEntryzavImmediate",
      "onEntry",
      "onHwKeyToTunnelId(key)",
      "onHwKeyToTunnelIdzavImmediate",
      "onHwKeyToTunnelId"}},
    {"Tunnel::TunnelTable::TunnelRib",
     [] {
       auto const rib = tunnelRibFactory("rib");
       Rib observer(rib);
       rib->idIs(1);
       rib->entryIs(TunnelRibEntry(Tivor::IpGenPrefix("10.0.0.1/32")));
       // This notification is the library's own, so the direct call below is left with the plain
       // onEntry alone; calling the immediate handler by hand as well would record it twice.
       rib->entryNotifyCollection();
       callDirectly(observer, &TunnelRib::NotifieeConst::onEntry);
       return observer.names;
     },
     {"onId", "onEntry(tep)", "onEntryzavImmediate", "onEntry"}},
    {"Tunnel::TunnelTable::TunnelConvergence",
     [] {
       auto const convergence = tunnelConvergenceFactory("convergence");
       RibConvergence observer(convergence);
       // The key is the rib's id and the number is what is stored under it; the handler receives
       // the key alone.
       convergence->tunnelRibConvergenceSeqnoIs(TunnelRibId(0), 1);
       using Declared = TunnelConvergence::NotifieeConst;
       callDirectly(observer,
                    &Declared::onTunnelRibConvergenceSeqnozavImmediate,
                    &Declared::onTunnelRibConvergenceSeqno);
       return observer.names;
     },
     {"onTunnelRibConvergenceSeqno(id)",
      "onTunnelRibConvergenceSeqnozavImmediate",
      "onTunnelRibConvergenceSeqno"}},
    {"Tunnel::TunnelTable::BgpLuConvergence",
     [] {
       auto const convergence = bgpLuConvergenceFactory("bgpLu");
       LuConvergence observer(convergence);
       convergence->bgpLuConvergedIs(true);
       // Two single attributes, each set once, so nothing has to be called by hand.
       convergence->bgpLuConvergenceSeqnoIs(1);
       return observer.names;
     },
     {"onBgpLuConverged", "onBgpLuConvergenceSeqno"}},
    {"Tunnel::TunnelTable::TunnelTableInfoCollection",
     [] {
       auto const catalogue = tunnelTableInfoCollectionFactory("catalogue");
       Catalogue observer(catalogue);
       catalogue->tableInfoIs(TunnelTableInfo("ldp", "LdpTunnelTable"));
       using Declared = TunnelTableInfoCollection::NotifieeConst;
       callDirectly(observer, &Declared::onTableInfozavImmediate, &Declared::onTableInfo);
       return observer.names;
     },
     {"onTableInfo(key)", "onTableInfozavImmediate", "onTableInfo"}},
    {"Tunnel::TunnelFib::TunnelFib",
     [] {
       using namespace Tunnel::TunnelFib;
       auto const fib = tunnelFibFactory("fib");
       Fib observer(fib);
       using Declared = TunnelFib::NotifieeConst;
       // Each of the five collections goes through the same three steps: a change for the keyed
       // handler, a notification of the collection for the immediate one, and a direct call for
       // the last. They must not be interleaved, since the expected list has the fifteen handlers
       // in groups of three.
       fib->entryIs(TunnelFibEntry(TunnelId(5)));
       fib->entryNotifyCollection();
       callDirectly(observer, &Declared::onEntry);
       fib->labelStackEncapIs(LabelStackEncap());
       fib->labelStackEncapNotifyCollection();
       callDirectly(observer, &Declared::onLabelStackEncap);
       fib->ipsecGreEncapIs(IpsecGreEncap());
       fib->ipsecGreEncapNotifyCollection();
       callDirectly(observer, &Declared::onIpsecGreEncap);
       fib->ipsecVtiEncapIs(IpsecVtiEncap());
       fib->ipsecVtiEncapNotifyCollection();
       callDirectly(observer, &Declared::onIpsecVtiEncap);
       fib->greEncapIs(GreEncap());
       fib->greEncapNotifyCollection();
       callDirectly(observer, &Declared::onGreEncap);
       return observer.names;
     },
     {"onEntry(key)",
      "onEntryzavImmediate",
      "onEntry",
      "onLabelStackEncap(key)",
      "onLabelStackEncapzavImmediate",
      "onLabelStackEncap",
      "onIpsecGreEncap(key)",
      "onIpsecGreEncapzavImmediate",
      "onIpsecGreEncap",
      "onIpsecVtiEncap(key)",
      "onIpsecVtiEncapzavImmediate",
      "onIpsecVtiEncap",
      "onGreEncap(key)",
      "onGreEncapzavImmediate",
      "onGreEncap"}},
    {"Tunnel::Static::Config",
     [] {
       auto const config = Tunnel::Static::configFactory("static");
       StaticConfig observer(config);
       config->entryIs(Tunnel::Static::StaticTunnelConfigEntry("s"));
       using Declared = Tunnel::Static::Config::NotifieeConst;
       callDirectly(observer, &Declared::onEntryzavImmediate, &Declared::onEntry);
       return observer.names;
     },
     {"onEntry(name)", "onEntryzavImmediate", "onEntry"}},
    {"Tunnel::NexthopGroup::ConfigInput",
     [] { return heardOfNexthopGroupConfig(Tunnel::NexthopGroup::configInputFactory("input")); },
     {"onEntry(tep)", "onEntryzavImmediate", "onEntry"}},
    {"Tunnel::NexthopGroup::Config",
     [] { return heardOfNexthopGroupConfig(Tunnel::NexthopGroup::configFactory()); },
     {"onEntry(tep)", "onEntryzavImmediate", "onEntry"}},
    {"Tunnel::Decap::DecapGroup",
     [] {
       auto const input = Decap::configInputFactory("input");
       // A group is made by an input, which stays in scope while the group is observed. The
       // observer is attached to the group and so hears nothing of its arrival in the input.
       auto const group = input->decapGroupIs("g");
       Group observer(group);
       using Declared = Decap::DecapGroup::NotifieeConst;
       group->decapIpIs(Tivor::IpGenAddr("10.0.0.1"), true);
       callDirectly(observer, &Declared::onDecapIpzavImmediate, &Declared::onDecapIp);
       group->decapIntfIs(Decap::DecapIntfKey(), Decap::DecapIntf());
       callDirectly(observer, &Declared::onDecapIntfzavImmediate, &Declared::onDecapIntf);
       // From here on single attributes, which need no direct calls. Each is set once, in the
       // order in which the group declares them.
       group->tunnelTypeIs(Decap::gre);
       group->destinationPortIs(4789);
       group->payloadTypeIs(Decap::mpls);
       group->dynamicIs(true);
       return observer.names;
     },
     {"onDecapIp(address)",
      "onDecapIpzavImmediate",
      "onDecapIp",
      "onDecapIntf(key)",
      "onDecapIntfzavImmediate",
      "onDecapIntf",
      "onTunnelType",
      "onDestinationPort",
      "onPayloadType",
      "onDynamic"}},
    {"Tunnel::Decap::ConfigInput",
     [] {
       auto const input = Decap::configInputFactory("input");
       GroupInput observer(input);
       input->decapGroupIs("g");
       using Declared = Decap::ConfigInput::NotifieeConst;
       callDirectly(observer, &Declared::onDecapGroupzavImmediate, &Declared::onDecapGroup);
       return observer.names;
     },
     {"onDecapGroup(name)", "onDecapGroupzavImmediate", "onDecapGroup"}},
    {"Tunnel::Decap::Config",
     [] {
       auto const input = Decap::configInputFactory("input");
       auto const config = Decap::configFactory();
       GroupConfig observer(config);
       // Unlike the input, this collection takes a group that exists already, so an input is
       // needed to make one. The observer watches the config alone and does not hear the group
       // arrive in the input.
       config->decapGroupIs(input->decapGroupIs("g"));
       using Declared = Decap::Config::NotifieeConst;
       callDirectly(observer, &Declared::onDecapGroupzavImmediate, &Declared::onDecapGroup);
       config->readyIs(true);
       return observer.names;
     },
     {"onDecapGroup(name)", "onDecapGroupzavImmediate", "onDecapGroup", "onReady"}},
    {"Tunnel::Decap::CountersClearConfig",
     [] {
       auto const requests = Decap::countersClearConfigFactory("clear");
       CountersClear observer(requests);
       requests->clearCountersRequestIs(Tivor::IpGenAddr("10.0.0.1"), true);
       using Declared = Decap::CountersClearConfig::NotifieeConst;
       callDirectly(observer,
                    &Declared::onClearCountersRequestzavImmediate,
                    &Declared::onClearCountersRequest);
       return observer.names;
     },
     {"onClearCountersRequest(address)",
      "onClearCountersRequestzavImmediate",
      "onClearCountersRequest"}},
    {"Tunnel::Decap::Hardware::Capability",
     [] {
       auto const capability = Decap::Hardware::capabilityFactory("capability");
       Capability observer(capability);
       using Declared = Decap::Hardware::Capability::NotifieeConst;
       capability->ip6DecapFeatureWarningIs(true);
       capability->decapSupportedIs(true);
       // The three collections of a capability each take an enumerator and a flag, and the keyed
       // handler gets the enumerator.
       capability->decapIpSrcSupportedIs(Decap::intf, true);
       callDirectly(observer,
                    &Declared::onDecapIpSrcSupportedzavImmediate,
                    &Declared::onDecapIpSrcSupported);
       capability->decapTunnelTypeSupportedIs(Decap::gre, true);
       callDirectly(observer,
                    &Declared::onDecapTunnelTypeSupportedzavImmediate,
                    &Declared::onDecapTunnelTypeSupported);
       capability->decapTunnelIp6DestinationSupportedIs(Decap::udp, true);
       callDirectly(observer,
                    &Declared::onDecapTunnelIp6DestinationSupportedzavImmediate,
                    &Declared::onDecapTunnelIp6DestinationSupported);
       capability->multiDecapIpSupportedIs(true);
       return observer.names;
     },
     {"onIp6DecapFeatureWarning",
      "onDecapSupported",
      "onDecapIpSrcSupported(source)",
      "onDecapIpSrcSupportedzavImmediate",
      "onDecapIpSrcSupported",
      "onDecapTunnelTypeSupported(type)",
      "onDecapTunnelTypeSupportedzavImmediate",
      "onDecapTunnelTypeSupported",
      "onDecapTunnelIp6DestinationSupported(type)",
      "onDecapTunnelIp6DestinationSupportedzavImmediate",
      "onDecapTunnelIp6DestinationSupported",
      "onMultiDecapIpSupported"}},
    {"Tunnel::Decap::Hardware::Status",
     [] {
       auto const status = Decap::Hardware::statusFactory("status");
       Status observer(status);
       status->hwResourceFullIs(true);
       return observer.names;
     },
     {"onHwResourceFull"}},
};

// Runs the cases first and collects their names, then gathers the entity types from the registry.
// A type registered without a case fails the last comparison until one is added, and so does a
// case whose type is not registered.
TEST(EveryEntityType, HasAnObserverThatHearsEachHandlerAsItsTypeDeclaresIt) {
  std::set<std::string> covered;
  for (auto const& [type, heard, handlers] : cases) {
    SCOPED_TRACE(type);
    covered.insert(type);
    // Whole lists are compared, so a handler that is missing, extra, repeated or out of turn fails
    // the case.
    EXPECT_EQ(heard(), handlers);
  }
  std::set<std::string> entities;
  for (Zav::ZavType const* const type : Zav::typeNodes()) {
    // The flags must equal one of these two values exactly; a type with a further flag would not
    // be counted.
    bool const isEntity =
        type->flags == Zav::TypeFlags::entity || type->flags == Zav::TypeFlags::streamedEntity;
    if (isEntity && type != &Zav::Entity::_zavType) entities.insert(type->name);
  }
  EXPECT_EQ(covered, entities);
}

/// The observer that a descriptor makes for a generic observer, registered with `entity`.
Zav::Ptr<Zav::PtrInterface> forwarding(Zav::ZavType const& type, Testing::RawRecorder& raw,
                                       Zav::Ptr<Zav::Entity> const& entity) {
  // The forwarder writes to raw through the pointer it is given, so raw must outlive it. The
  // caller keeps the returned pointer for as long as it wants changes to be recorded.
  auto forwarder = type.genericIfNotifiee(&raw);
  auto* const observer = static_cast<Zav::PtrInterface::NotifieeConst*>(forwarder.get());
  observer->notifierIs(entity);
  observer->isRegisteredNotifieeIs(true);
  return forwarder;
}

// Attaches forwarders made by three descriptors. An entity of a foreign type is refused, one of
// the same type is heard by id and key, and one of a derived type is heard as far as the base
// goes.
TEST(GenericObserver, HearsTheEntitiesOfItsTypeAloneEachChangeByIdAndKey) {
  using Decap::Hardware::Capability;
  auto const capability = Decap::Hardware::capabilityFactory("capability");
  Testing::RawRecorder raw;
  // A Status observer is given a Capability. It must end up holding nothing, and registering it
  // must not make it hear the change that follows.
  auto const ofStatus = forwarding(Decap::Hardware::Status::_zavType, raw, capability);
  EXPECT_EQ(static_cast<Zav::PtrInterface::NotifieeConst&>(*ofStatus).notifierObject(), nullptr);
  capability->decapSupportedIs(true);
  EXPECT_TRUE(raw.heard.empty());

  auto const ofCapability = forwarding(Capability::_zavType, raw, capability);
  // A record is the attribute's id, with the key after it for a collection: 260 intf for the
  // source that became supported, 259 for decapSupported. The latter was set to true above, so
  // false is a change.
  capability->decapIpSrcSupportedIs(Decap::intf, true);
  capability->decapSupportedIs(false);
  EXPECT_EQ(raw.heard, (Names{"260 intf", "259"}));

  // Of a table base, it hears what every table has, and not the entries of an LDP table.
  raw.heard.clear();
  auto const ldp = ldpTunnelTableFactory("ldp");
  // The forwarder comes from the base's descriptor but watches an LDP table. The table type is
  // declared by the base and is recorded as 258; the entry belongs to the derived table and leaves
  // no record.
  auto const ofBase = forwarding(TunnelTableBase::_zavType, raw, ldp);
  ldp->tableTypeIs(TunnelType(14));
  ldp->entryIs(LdpTunnelTableEntry(TunnelId(5)));
  EXPECT_EQ(raw.heard, (Names{"258"}));
}

// ---- Where the handlers stand

/// The slot of a virtual handler in its class's table of virtual functions, read from a pointer
/// to it as the Itanium C++ ABI lays one out: the slot's byte offset plus one, then an adjustment.
template <typename Handler>
std::ptrdiff_t slotOf(Handler handler) {
  // The parts of a pointer to a member function, copied out as bytes because the language has no
  // conversion from it to a number.
  struct {
    std::ptrdiff_t offset;
    std::ptrdiff_t adjustment;
  } parts{};
  // Where a pointer to a member function has another size, the build stops here instead of reading
  // the wrong bytes.
  static_assert(sizeof parts == sizeof handler);
  std::memcpy(&parts, &handler, sizeof parts);
  // With pointers of 8 bytes, the fourth entry of the table, slot 3, is held as 25: 3 times 8,
  // plus 1. Subtracting 1 and dividing by 8 gives 3 again. This holds for virtual functions only;
  // for others the first part is a plain address.
  return (parts.offset - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// `Observer` names the overload, where the handler of a collection has two.
template <typename Observer>
std::ptrdiff_t keyless(void (Observer::*handler)()) {
  // Callers name Observer themselves, as the address of an inherited handler has the type of the
  // class that declares it; naming it converts the pointer to the derived observer, whose table is
  // the one in question.
  return slotOf(handler);
}
template <typename Observer, typename Key>
std::ptrdiff_t keyed(void (Observer::*handler)(Key)) {
  return slotOf(handler);
}

struct Slots {
  // A label for the trace, which is not looked up in the registry.
  char const* type;
  std::vector<std::ptrdiff_t> slots;  ///< of the handlers, in the order that the type declares
};

// Puts the two handlers of TunnelTableBase before those of the table itself, which makes the test
// demand that the derived class's slots follow the base's without a gap.
template <typename N>
std::vector<std::ptrdiff_t> tableSlots(std::vector<std::ptrdiff_t> const& own) {
  std::vector slots{keyless<N>(&N::onTableType), keyless<N>(&N::onTunnelTableId)};
  slots.insert(slots.end(), own.begin(), own.end());
  return slots;
}

// The parameter types pick the overload from each name: Key selects the keyed one and the empty
// list the one for the whole collection. The result is in the order keyed, immediate, whole.
template <typename N, typename Key>
std::vector<std::ptrdiff_t> collectionSlots(void (N::*keyHandler)(Key), void (N::*immediate)(),
                                            void (N::*whole)()) {
  return {slotOf(keyHandler), slotOf(immediate), slotOf(whole)};
}

// Slots are what code compiled against these classes calls through, so moving or inserting a
// handler changes the meaning of calls in a program that is not rebuilt. Each class below is
// checked for handlers that stand side by side in the declared order.
TEST(EveryEntityType, HoldsItsHandlersInTheSlotsInWhichItsTypeDeclaresThem) {
  using OfLdp = LdpTunnelTable::NotifieeConst;
  using OfGre = GreIntfTunnelTable::NotifieeConst;
  using OfEvpn = EvpnVxlanTunnelTable::NotifieeConst;
  using OfHw = NexthopHwTunnelTable::NotifieeConst;
  using OfNames = TunnelRibNameIdMap::NotifieeConst;
  using OfFib = Tunnel::TunnelFib::TunnelFib::NotifieeConst;
  using OfCapability = Decap::Hardware::Capability::NotifieeConst;
  using OfGroup = Decap::DecapGroup::NotifieeConst;
  using OfGroupConfig = Decap::Config::NotifieeConst;
  using EncapId = Tunnel::TunnelTable::EncapId;
  // Flattens the groups into one sequence, so that the step from the last handler of one group to
  // the first of the next is checked too.
  auto const join = [](std::vector<std::vector<std::ptrdiff_t>> const& parts) {
    std::vector<std::ptrdiff_t> all;
    for (auto const& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // Covers a collection followed by an attribute, an attribute before a collection, several
  // collections in a row and collections between attributes, both with and without a base that
  // brings handlers.
  Slots const levels[] = {
      {"TunnelRibNameIdMap",
       join({collectionSlots<OfNames, Zav::String>(&OfNames::onNameToId,
                                                   &OfNames::onNameToIdzavImmediate,
                                                   &OfNames::onNameToId),
             {keyless<OfNames>(&OfNames::onCurrentId)}})},
      {"LdpTunnelTable",
       tableSlots<OfLdp>(collectionSlots<OfLdp, TunnelId const&>(&OfLdp::onEntry,
                                                                 &OfLdp::onEntryzavImmediate,
                                                                 &OfLdp::onEntry))},
      {"GreIntfTunnelTable",
       tableSlots<OfGre>(collectionSlots<OfGre, TunnelId const&>(&OfGre::onEntry,
                                                                 &OfGre::onEntryzavImmediate,
                                                                 &OfGre::onEntry))},
      {"EvpnVxlanTunnelTable",
       tableSlots<OfEvpn>(
           join({{keyless<OfEvpn>(&OfEvpn::onLastAllocatedId)},
                 collectionSlots<OfEvpn, TunnelId const&>(&OfEvpn::onEntry,
                                                          &OfEvpn::onEntryzavImmediate,
                                                          &OfEvpn::onEntry)}))},
      {"NexthopHwTunnelTable",
       tableSlots<OfHw>(
           join({collectionSlots<OfHw, TunnelId const&>(&OfHw::onEntry,
                                                        &OfHw::onEntryzavImmediate,
                                                        &OfHw::onEntry),
                 collectionSlots<OfHw, HwTunnelKey const&>(&OfHw::onHwKeyToTunnelId,
                                                           &OfHw::onHwKeyToTunnelIdzavImmediate,
                                                           &OfHw::onHwKeyToTunnelId)}))},
      {"TunnelFib",
       join({collectionSlots<OfFib, TunnelId const&>(&OfFib::onEntry,
                                                     &OfFib::onEntryzavImmediate,
                                                     &OfFib::onEntry),
             collectionSlots<OfFib, EncapId>(&OfFib::onLabelStackEncap,
                                             &OfFib::onLabelStackEncapzavImmediate,
                                             &OfFib::onLabelStackEncap),
             collectionSlots<OfFib, EncapId>(&OfFib::onIpsecGreEncap,
                                             &OfFib::onIpsecGreEncapzavImmediate,
                                             &OfFib::onIpsecGreEncap),
             collectionSlots<OfFib, EncapId>(&OfFib::onIpsecVtiEncap,
                                             &OfFib::onIpsecVtiEncapzavImmediate,
                                             &OfFib::onIpsecVtiEncap),
             collectionSlots<OfFib, EncapId>(&OfFib::onGreEncap,
                                             &OfFib::onGreEncapzavImmediate,
                                             &OfFib::onGreEncap)})},
      {"DecapGroup",
       join({collectionSlots<OfGroup, Tivor::IpGenAddr const&>(&OfGroup::onDecapIp,
                                                               &OfGroup::onDecapIpzavImmediate,
                                                               &OfGroup::onDecapIp),
             collectionSlots<OfGroup, Decap::DecapIntfKey const&>(&OfGroup::onDecapIntf,
                                                                  &OfGroup::onDecapIntfzavImmediate,
                                                                  &OfGroup::onDecapIntf),
             {keyless<OfGroup>(&OfGroup::onTunnelType),
              keyless<OfGroup>(&OfGroup::onDestinationPort),
              keyless<OfGroup>(&OfGroup::onPayloadType),
              keyless<OfGroup>(&OfGroup::onDynamic)}})},
      {"Decap::Config",
       join({collectionSlots<OfGroupConfig, Zav::Name>(&OfGroupConfig::onDecapGroup,
                                                       &OfGroupConfig::onDecapGroupzavImmediate,
                                                       &OfGroupConfig::onDecapGroup),
             {keyless<OfGroupConfig>(&OfGroupConfig::onReady)}})},
      {"Hardware::Capability",
       join({{keyless<OfCapability>(&OfCapability::onIp6DecapFeatureWarning),
              keyless<OfCapability>(&OfCapability::onDecapSupported)},
             collectionSlots<OfCapability, Decap::TunnelDecapIpSrc>(
                 &OfCapability::onDecapIpSrcSupported,
                 &OfCapability::onDecapIpSrcSupportedzavImmediate,
                 &OfCapability::onDecapIpSrcSupported),
             collectionSlots<OfCapability, Decap::TunnelType>(
                 &OfCapability::onDecapTunnelTypeSupported,
                 &OfCapability::onDecapTunnelTypeSupportedzavImmediate,
                 &OfCapability::onDecapTunnelTypeSupported),
             collectionSlots<OfCapability, Decap::TunnelType>(
                 &OfCapability::onDecapTunnelIp6DestinationSupported,
                 &OfCapability::onDecapTunnelIp6DestinationSupportedzavImmediate,
                 &OfCapability::onDecapTunnelIp6DestinationSupported),
             {keyless<OfCapability>(&OfCapability::onMultiDecapIpSupported)}})},
  };
  for (auto const& [type, slots] : levels) {
    SCOPED_TRACE(type);
    // Compares neighbours, so it is the distance that counts and not where the sequence starts: 7,
    // 8, 9 passes, while 7, 9, 8 fails at handler 1.
    for (std::size_t next = 1; next < slots.size(); ++next) {
      EXPECT_EQ(slots[next], slots[next - 1] + 1) << "handler " << next;
    }
  }
}

// A program that notifies through the list itself, as the generated operations do.
TEST(NotifieeList, VisitsWithAHandlerTheObserversOfItsClassWhoseNotificationsAreOn) {
  using Tunnel::Decap::ConfigInput;
  // Records the name it is told, or the word all for the handler without a key, so the two visits
  // can be told apart.
  struct Groups : ConfigInput::NotifieeConst {
    explicit Groups(Zav::Ptr<ConfigInput> const& input) {
      notifierIs(input);
      isRegisteredNotifieeIs(true);
    }
    void onDecapGroup(Zav::Name name) override { heard.emplace_back(name); }
    void onDecapGroup() override { heard.emplace_back("all"); }
    Names heard;
  };
  // Watches the input as a plain entity and is not an observer of ConfigInput. It stands in the
  // same list, so a visit with a ConfigInput handler has to pass it over; calling the handler on
  // it would treat it as a class that it is not.
  struct Other : Zav::Entity::NotifieeConst {
    explicit Other(Zav::Ptr<ConfigInput> const& input) {
      notifierIs(input);
      isRegisteredNotifieeIs(true);
    }
  };
  auto const input = Tunnel::Decap::configInputFactory("input");
  Groups on(input);
  Groups off(input);
  // Stays registered and in the list, but with its notifications off a visit must skip it.
  off.hasNotificationActiveIs(false);
  Other const other(input);
  Zav::NotifieeList& list = *input->notifieeList();
  // The argument after the handler picks the overload: with a Name it is the keyed one; in the
  // next line, with nothing, the one for the whole collection.
  list.doVisit(&ConfigInput::NotifieeConst::onDecapGroup, Zav::Name("g"));
  list.doVisit(&ConfigInput::NotifieeConst::onDecapGroup);
  EXPECT_EQ(on.heard, (Names{"g", "all"}));
  EXPECT_TRUE(off.heard.empty());
}

}  // namespace
