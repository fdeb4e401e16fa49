// The stream adapter against an output that records what it is given and answers as it is told:
// the write decision in both modes, flows, sweeps, passes, the receive side and the adapter's
// life, on the name map of tunnel RIBs and on the other streamed types.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/DecapGroup.h>
#include <tunnel/table/TunnelTable.h>
#include <zav/log/Adapter.h>

#include "support/Samples.h"

namespace {

using namespace Tunnel::TunnelTable;
using Zav::AdapterFlags::flowOnDemand;
using Zav::AdapterFlags::outputEnabled;
using Adapter = Zav::StreamAdapter;
using Marker = Zav::NboAttrLog::Demuxer::Marker;

/// What the output was given: a change (or removal) of `id`, a marker or an announcement.
struct Record {
  enum Kind { change, begin, end, creation } kind;
  Zav::AttributeId id;
  std::vector<U8> payload;

  // Each call starts a new reader at the first byte, so a test that checks several fields in order
  // keeps one reader and reads on from it.
  Zav::NboAttrLog::In in() const { return Zav::NboAttrLog::In(payload); }
};

// Stands in for the real output: the tests set `room`, `immediate` and `budget` to decide its
// answers, and read `records` to see what the adapter sent and in which order. It also owns the
// adapters it is told of, so that entities can look theirs up through it.
class Output final : public Zav::NboAttrLog::Demuxer {
 public:
  bool room = true;
  bool immediate = true;
  /// How many more records a pass may write; none left stops it.
  int budget = 1000;
  std::vector<Record> records;
  std::vector<Zav::Ptr<Adapter>> adapters;

  bool hasSufficientBuffer() const override { return room; }
  // The budget only answers this question; `add` does not check it. An adapter that writes without
  // asking is still recorded, and the budget then falls below zero, which counts as spent too.
  bool continueFlowOut() const override { return budget > 0; }
  // A refusal makes the adapter keep the change as a mark in its flow. A caller that passes `wait`
  // is refused even while `immediate` is set.
  bool prepareImmediateTransmission(Adapter&, Zav::AttributeId, bool wait) override {
    return immediate && !wait;
  }
  void createFlowOut(Adapter& adapter, Zav::ConnectDesc const& connection, bool flag,
                     Zav::AttributeId start) override {
    // An existing flow is left alone, because replacing it would drop the marks it holds.
    if (adapter.flowOut() == nullptr) adapter.flowOutIs(out(), connection, flag, start);
  }
  void recordIs(Adapter&, Zav::AttributeId id, std::span<U8 const> payload) override {
    // The payload is copied, since the span belongs to the caller and the tests read the record
    // long after this call. A removal comes through here too, with the attribute's id negated.
    add({Record::change, id, {payload.begin(), payload.end()}});
  }
  void creationRecordIs(Adapter&, std::span<U8 const> payload) override {
    // An announcement belongs to no attribute, so it is recorded under id 0.
    add({Record::creation, 0, {payload.begin(), payload.end()}});
  }
  void sendTransactionMarker(Adapter&, Zav::AttributeId id, Marker marker) override {
    add({marker == Marker::begin ? Record::begin : Record::end, id, {}});
  }
  void adapterIs(Zav::Ptr<Adapter> const& adapter) override { adapters.push_back(adapter); }
  void adapterDel(Adapter& adapter) override {
    std::erase_if(adapters, [&](auto const& each) { return each.get() == &adapter; });
  }
  Adapter* adapterOf(Zav::Entity const& entity) const override {
    for (auto const& each : adapters) {
      if (each->zavNotifierEntity() == &entity) return each.get();
    }
    return nullptr;
  }
  void entityIdLost(Zav::EntityId) override {}
  void doFixChildFlags(Adapter& parent, Adapter& child) override {
    child.flagsIs(parent.flags());
    // Number 0 means that the child has none yet. A child that was numbered by a received record
    // keeps its number, and the increment comes first, so the numbers given here start at 1.
    if (child.entityId().number == 0) child.doEntityIdIs({++numbers_, true});
  }

  /// Runs passes from `start` until one answers 0, or the budget is spent.
  Zav::AttributeId pass(Adapter& adapter, Zav::AttributeId start) {
    // At least one pass runs, even from 0 or with the budget spent. The flow is told its position
    // before each pass, as `handleAttrFlowOut` continues from there. While `immediate` is false a
    // pass can write nothing and still answer non-zero, which would use up no budget and keep this
    // loop running, so set it to true first.
    Zav::AttributeId at = start;
    do {
      adapter.flowOut()->attrIdIs(at);
      at = adapter.handleAttrFlowOut(at);
    } while (at != 0 && budget > 0);
    return at;
  }

  std::vector<Zav::AttributeId> ids() const {
    std::vector<Zav::AttributeId> list;
    for (Record const& each : records) list.push_back(each.id);
    return list;
  }

 private:
  void add(Record record) {
    records.push_back(std::move(record));
    // Markers and announcements cost as much as changes, so a budget of 2 covers a begin marker
    // and one member.
    --budget;
  }

  U32 numbers_ = 0;
};

// The fixture streams one map, whose collection `nameToId` has id 259 and whose scalar `currentId`
// has id 260. The output is declared before the map and is therefore destroyed after it.
struct NameMap : testing::Test {
  Output output;
  Zav::Ptr<TunnelRibNameIdMap> map = tunnelRibNameIdMapFactory("ribs");

  Adapter& adapter(U32 flags = outputEnabled) {
    // The returned handle is dropped at the end of the statement, so the reference stays good only
    // while something else owns the adapter, as `Output::adapters` does for those it was given. A
    // second call for the same output yields the same adapter.
    return *map->zavNboAttrLogSaIs(Zav::Zav_BitSet(flags), 7, output.out());
  }
  /// An adapter without `flowOnDemand` and its flow, with nothing pending.
  Adapter& withFlow(U32 flags = outputEnabled) {
    Adapter& made = adapter(flags);
    // The start lies above both 259 and 260, so the flow takes them as already sent and the
    // records show nothing but later changes.
    made.flowOutIs(output.out(), {}, false, 0x7FFFFFFF);
    return made;
  }
};

TEST_F(NameMap, AChangeGoesOutAtOnceOrWaitsAsOneMarkWhenTheOutputRefuses) {
  Adapter& streamed = withFlow();
  map->currentIdIs(5);
  // The flow has nothing older waiting and the output agrees, so the change is written during the
  // setter call itself, with no pass.
  ASSERT_EQ(output.ids(), (std::vector<Zav::AttributeId>{260}));
  EXPECT_EQ(output.records[0].in().nextU32(), 5u);

  output.immediate = false;
  map->currentIdIs(6);
  map->currentIdIs(7);
  map->tunnelRibNameIs("blue");  // a member and the counter that numbers it
  // The record count stays at the one from before the refusals. Three changes of 260 fold into one
  // mark and the new name is one dirty key of 259, which makes the two marks counted below.
  EXPECT_EQ(output.records.size(), 1u);
  EXPECT_TRUE(streamed.flowOut()->zavIsDirty(260));
  EXPECT_EQ(streamed.flowOut()->dirtyKeys(259).size(), 1u);
  EXPECT_EQ(streamed.marks(), 2u);

  // The pass sends the latest state of each, once.
  output.immediate = true;
  output.records.clear();
  // The pass starts at the lower of the two marked ids; starting at 260 would step over the
  // waiting member.
  EXPECT_EQ(output.pass(streamed, 259), 0);
  ASSERT_EQ(output.ids(), (std::vector<Zav::AttributeId>{259, 260}));
  // A mark holds no value. The pass reads the map when it sends, so neither 6 nor 7 goes out but
  // the number the counter has reached by then.
  EXPECT_EQ(output.records[1].in().nextU32(), map->currentId());
  EXPECT_EQ(streamed.marks(), 0u);
}

TEST_F(NameMap, ARemovalCarriesTheKeyAloneAndAnEqualMemberWritesNothing) {
  withFlow();
  map->nameToIdIs("red", TunnelRibId(3));
  map->nameToIdIs("red", TunnelRibId(3));
  map->nameToIdDel("red");
  // The second, equal assignment adds no record, so the addition is followed directly by the
  // removal, which has the same id with its sign turned.
  ASSERT_EQ(output.ids(), (std::vector<Zav::AttributeId>{259, -259}));
  auto in = output.records[1].in();
  EXPECT_EQ(in.nextString(), "red");
  EXPECT_EQ(in.remaining(), 0u);
}

TEST_F(NameMap, TheGateStopsChangesOfASuspendedOrReadOnlyAdapterAndOneFromThePeer) {
  Adapter& streamed = withFlow(outputEnabled | Zav::AdapterFlags::suspended);
  map->currentIdIs(9);
  EXPECT_TRUE(output.records.empty());
  // A suspended adapter does not keep the change for later: it leaves no mark, so lifting the
  // suspension will not send it.
  EXPECT_EQ(streamed.marks(), 0u);

  // The next change comes from the peer: nothing goes out for it, and the bit goes.
  streamed.flagsIs(Zav::Zav_BitSet(outputEnabled | Zav::AdapterFlags::isActive));
  map->currentIdIs(10);
  EXPECT_TRUE(output.records.empty());
  // The bit covers exactly one change. Were it to stay set, the change to 11 below, which is this
  // end's own, would be held back as well.
  EXPECT_FALSE(streamed.flag(Zav::AdapterFlags::isActive));
  map->currentIdIs(11);
  EXPECT_EQ(output.records.size(), 1u);

  // `flagsIs` replaces the whole set, so `outputEnabled` has to be named again next to the new
  // bit.
  streamed.flagsIs(Zav::Zav_BitSet(outputEnabled | Zav::AdapterFlags::readOnly));
  output.records.clear();
  // EXPECT_THROW checks the type alone. The inner block catches the error to compare its text and
  // then throws it on, so that the outer check still sees it.
  EXPECT_THROW(
      {
        try {
          map->nameToIdIs("green", TunnelRibId(4));
        } catch (Zav::ReadOnlyException const& error) {
          EXPECT_STREQ(error.what(), "nameToId is read-only");
          throw;
        }
      },
      Zav::ReadOnlyException);
  EXPECT_TRUE(output.records.empty());
  EXPECT_EQ(streamed.marks(), 0u);
}

TEST_F(NameMap, NotificationsSwitchedOnEitherSideSwitchBothAndStopWhatGoesOut) {
  Adapter& streamed = withFlow();
  auto* const forwarder = streamed.zavNotifieeForReactor();
  ASSERT_NE(forwarder, nullptr);
  struct {
    Zav::PtrInterface* side;
    char const* name;
  } const sides[] = {{&streamed, "the adapter"}, {forwarder, "its forwarding observer"}};
  // Counting up gives each assignment a value the map does not hold yet: 11 and 12 in the first
  // round, 13 and 14 in the second. A missing record is then due to the switch and not to an
  // unchanged value.
  U32 next = 10;
  for (auto const& [side, name] : sides) {
    SCOPED_TRACE(name);
    side->hasNotificationActiveIs(false);
    EXPECT_FALSE(streamed.hasNotificationActive());
    EXPECT_FALSE(forwarder->hasNotificationActive());
    output.records.clear();
    map->currentIdIs(++next);
    EXPECT_TRUE(output.records.empty());
    // What changes while notifications are off is not marked either, so after they are switched on
    // again the next change is the one record that appears.
    EXPECT_EQ(streamed.marks(), 0u);

    side->hasNotificationActiveIs(true);
    EXPECT_TRUE(streamed.hasNotificationActive());
    EXPECT_TRUE(forwarder->hasNotificationActive());
    map->currentIdIs(++next);
    EXPECT_EQ(output.ids(), (std::vector<Zav::AttributeId>{260}));
  }
}

TEST_F(NameMap, AFlowMarksWhatItsStartLeavesToSend) {
  struct Case {
    Zav::AttributeId start;
    bool synchronised;
    bool dirty;
  };
  // The start is the first id still to be sent. From 259 the collection is unsynchronised and the
  // scalar is dirty; from 260 the collection counts as sent and the scalar is still due; from 0
  // both are due.
  for (Case const& each : {Case{0x7FFFFFFF, true, false},
                           Case{259, false, true},
                           Case{260, true, true},
                           Case{0, false, true}}) {
    SCOPED_TRACE(each.start);
    // The adapter is the same one in each round, but the call gives it a flow that reflects the
    // new start.
    auto const flow = adapter().flowOutIs(output.out(), {}, false, each.start);
    EXPECT_EQ(flow->zavHasSynced(259), each.synchronised);
    EXPECT_EQ(flow->zavIsDirty(260), each.dirty);
    // A collection that is due as a whole is tracked by its missing synchronisation and not by
    // marking its keys one by one.
    EXPECT_FALSE(flow->hasDirtyCollKeys());
  }
}

TEST_F(NameMap, ASweepResumesAfterItsBookmarkAndEndsOnlyOnceEveryMemberIsOut) {
  for (char const* name : {"a", "b", "c", "d"}) map->tunnelRibNameIs(name);
  // Four names and the system tunnel RIB make five members, taken from the map so that the test
  // need not repeat the number.
  U32 const members = map->nameToIdCount();  // and the system tunnel RIB
  Adapter& streamed = adapter();
  streamed.flowOutIs(output.out(), {}, false, 0);

  // Two records a pass: the begin marker and one member, then two members each.
  output.budget = 2;
  // The answer 259 means that the same collection goes on in the next pass. With five members the
  // passes carry one, two and two of them, and the scalar 260 follows after the end marker.
  Zav::AttributeId at = streamed.handleAttrFlowOut(0);
  EXPECT_EQ(at, 259);
  ASSERT_EQ(output.records.size(), 2u);
  EXPECT_EQ(output.records[0].kind, Record::begin);
  std::size_t passes = 1;
  // The budget is set afresh for each pass, since what the last one wrote has used it up. The loop
  // ends when a pass answers 0, which means that nothing is left to send.
  for (; at != 0; ++passes) {
    output.budget = 2;
    streamed.flowOut()->attrIdIs(at);
    at = streamed.handleAttrFlowOut(at);
  }
  std::size_t begins = 0;
  std::size_t ends = 0;
  std::size_t changes = 0;
  for (Record const& each : output.records) {
    begins += each.kind == Record::begin;
    ends += each.kind == Record::end;
    changes += each.kind == Record::change && each.id == 259;
  }
  EXPECT_EQ(begins, 1u);
  EXPECT_EQ(ends, 1u);
  // Together with the single begin and end markers, the equal count shows that resuming neither
  // restarts the sweep nor sends a member twice in place of another.
  EXPECT_EQ(changes, members);
  EXPECT_EQ(output.records.back().id, 260);
  EXPECT_TRUE(streamed.flowOut()->zavHasSynced(259));
  EXPECT_GT(passes, 2u);
}

TEST_F(NameMap, ASweepStoppedAfterItsLastMemberSendsTheEndMarkerAtOnce) {
  Adapter& streamed = adapter();
  streamed.flowOutIs(output.out(), {}, false, 259);
  output.budget = 2;  // the begin marker, then the one member
  // The budget is spent after two records, yet the end marker follows as the third and takes it to
  // -1. The peer thus learns that the collection is complete without waiting for another pass,
  // while the answer 260 leaves the scalar for the next one.
  EXPECT_EQ(streamed.handleAttrFlowOut(259), 260);
  ASSERT_EQ(output.records.size(), 3u);
  EXPECT_EQ(output.records[2].kind, Record::end);
  EXPECT_TRUE(streamed.flowOut()->zavHasSynced(259));
}

TEST_F(NameMap, AMemberThatCannotGoOutIsNotSweptPastAndAKeyRemovedMeanwhileGoesAsARemoval) {
  map->tunnelRibNameIs("a");
  Adapter& streamed = adapter();
  streamed.flowOutIs(output.out(), {}, false, 0);
  output.immediate = false;
  // The begin marker is recorded because this output takes markers whatever `immediate` says. The
  // first member is refused, so the pass has to stop there with a non-zero answer; passing over it
  // would close the sweep with that member missing at the peer.
  EXPECT_NE(streamed.handleAttrFlowOut(0), 0);
  ASSERT_EQ(output.records.size(), 1u);  // the begin marker, and no end marker
  EXPECT_FALSE(streamed.flowOut()->zavHasSynced(259));

  output.immediate = true;
  map->tunnelRibNameDel("a");  // goes out at once as a removal
  map->nameToIdIs("b", TunnelRibId(9));
  output.immediate = false;
  // The key is marked, but its member is gone by the time the pass comes to it. The pass must then
  // send the key under -259, or the peer would keep "b", which it was sent just before.
  map->nameToIdDel("b");  // waits as a mark
  output.immediate = true;
  output.records.clear();
  EXPECT_EQ(output.pass(streamed, 259), 0);
  std::vector<Zav::AttributeId> const ids = output.ids();
  // The scalar still comes last, after the rest of the sweep and the marked keys of the collection
  // before it.
  EXPECT_EQ(ids.back(), 260);
  bool removed = false;
  for (Record const& each : output.records) {
    if (each.id == -259 && each.in().nextString() == "b") removed = true;
  }
  EXPECT_TRUE(removed);
  EXPECT_EQ(streamed.marks(), 0u);
}

// Three collections with different kinds of key are filled while the output refuses, then sent in
// one go and compared with the collection's own walk. The order matters because a pass that stops
// halfway resumes by key.
TEST(StreamAdapter, MarkedMembersGoOutOnceEachInTheOrderOfTheirCollection) {
  namespace Decap = Tunnel::Decap;
  auto const nexthops = nexthopTunnelTableFactory("nexthops");
  auto const capability = Decap::Hardware::capabilityFactory("capability");
  auto const group = Zav::allocate<Decap::DecapGroup>("group");
  struct Case {
    Zav::Ptr<Zav::Entity> entity;
    char const* collection;
    std::function<void()> change;
  };
  for (Case const& each : {
           Case{nexthops,
                "entry",
                [&] {
                  for (U64 index = 1; index <= 20; ++index) {
                    nexthops->entryIs(Testing::idOf(nexthopTunnel, index), NexthopTunnelL3Info());
                  }
                }},
           Case{capability,
                "decapTunnelTypeSupported",
                [&] {
                  // Each type is written twice, but the number of records must equal the number of
                  // keys in the walk, so two changes of one key have to leave as one record.
                  for (Decap::TunnelType const type :
                       {Decap::unknown, Decap::gre, Decap::ipip, Decap::udp}) {
                    capability->decapTunnelTypeSupportedIs(type, true);
                    capability->decapTunnelTypeSupportedIs(type, false);
                  }
                }},
           Case{group,
                "decapIp",
                [&] {
                  for (U32 host = 1; host <= 20; ++host)
                    group->decapIpIs(Testing::address(host), true);
                }},
       }) {
    SCOPED_TRACE(each.collection);
    Output output;
    Adapter& streamed =
        *each.entity->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
    streamed.flowOutIs(output.out(), {}, false, 0x7FFFFFFF);
    output.immediate = false;
    each.change();
    // If anything had gone out at once, the records would not show the order of the pass, so the
    // test stops here in that case.
    ASSERT_TRUE(output.records.empty());
    output.immediate = true;
    Zav::StreamedAttribute const& attribute = *streamed.streamedAttribute(each.collection);
    EXPECT_EQ(output.pass(streamed, attribute.id), 0);

    // Each record begins with its key; the collection's walk gives the keys in its order.
    std::vector<std::string> sent;
    for (Record const& record : output.records) {
      sent.emplace_back(record.payload.begin(), record.payload.end());
    }
    std::vector<std::string> walked;
    // A null previous key asks for the first one, and false means that no key follows. The pointer
    // into `walked` is used up before the vector grows, so a reallocation cannot leave it
    // dangling.
    for (std::string key;
         attribute.nextKey(*each.entity, walked.empty() ? nullptr : &walked.back(), key);) {
      walked.push_back(key);
    }
    ASSERT_EQ(sent.size(), walked.size());
    for (std::size_t at = 0; at != sent.size(); ++at) {
      // The record goes on with the member's value after the key, so only as many bytes as the key
      // has are compared.
      EXPECT_EQ(sent[at].substr(0, walked[at].size()), walked[at]) << at;
    }
    EXPECT_EQ(streamed.marks(), 0u);
  }
}

TEST_F(NameMap, OnDemandAChangeWithRoomGoesOutAndOneWithoutMakesTheFlowThatHoldsIt) {
  Adapter& streamed = adapter(outputEnabled | flowOnDemand);
  map->currentIdIs(3);
  EXPECT_EQ(output.records.size(), 1u);
  // With `flowOnDemand`, a change that the output has room for is written without any flow, and
  // none is made for it.
  EXPECT_EQ(streamed.flowOut(), nullptr);

  output.room = false;
  map->nameToIdIs("x", TunnelRibId(5));
  ASSERT_NE(streamed.flowOut(), nullptr);
  // The flow made for the waiting change starts at that change's attribute. 260 is not dirty in
  // it, because its last change has already gone out.
  EXPECT_EQ(streamed.flowOut()->attrId(), 259);
  EXPECT_EQ(streamed.flowOut()->dirtyKeys(259).size(), 1u);
  EXPECT_FALSE(streamed.flowOut()->zavIsDirty(260));
  // A later mark leaves the pass to resume at the earlier one.
  map->currentIdIs(4);
  // Were the position moved to 260 by the later mark, the pass would begin there and leave the key
  // of 259 behind.
  EXPECT_EQ(streamed.flowOut()->attrId(), 259);
  EXPECT_TRUE(streamed.flowOut()->zavIsDirty(260));
  output.room = true;
  output.records.clear();
  EXPECT_EQ(output.pass(streamed, streamed.flowOut()->attrId()), 0);
  EXPECT_EQ(output.ids(), (std::vector<Zav::AttributeId>{259, 260}));

  // With writes queued, even a change with room waits.
  streamed.flagIs(Zav::AdapterFlags::queueWrites, true);
  output.records.clear();
  map->currentIdIs(8);
  EXPECT_TRUE(output.records.empty());
  // `queueWrites` overrides the room the output still has, so the change joins the flow as a mark
  // and waits for a pass.
  EXPECT_TRUE(streamed.flowOut()->zavIsDirty(260));
}

TEST_F(NameMap, APassStoppedAfterOneCollectionSaysThatAnotherIsStillToBeSent) {
  Output hwOutput;
  auto const table = nexthopHwTunnelTableFactory("hw");
  Adapter& streamed = *table->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, hwOutput.out());
  streamed.flowOutIs(hwOutput.out(), {}, false, 386);
  hwOutput.budget = 2;  // the markers of the empty entry collection
  // Begin and end of the empty collection 386 use up the budget. The answer must be 387 and not 0,
  // since 0 would tell the caller that nothing is left and the second collection would stay
  // unsent.
  EXPECT_EQ(streamed.handleAttrFlowOut(386), 387);
  EXPECT_FALSE(streamed.flowOut()->zavHasSynced(387));
}

TEST(StreamAdapter, WithRoomOnePassFromZeroGoesOnFromTheBaseLevelToTheTypesOwn) {
  using Ids = std::vector<Zav::AttributeId>;
  auto const nexthops = nexthopTunnelTableFactory("nexthops");
  nexthops->entryIs(Testing::idOf(nexthopTunnel, 1), NexthopTunnelL3Info());
  nexthops->nextAvailableIndexIs(2);
  auto const hardware = nexthopHwTunnelTableFactory("hardware");
  hardware->entryIs(Testing::idOf(nexthopTunnel, 1), NexthopTunnelL2Info());
  hardware->hwKeyToTunnelIdIs(HwTunnelKey(3, Brel::ChipId(1)), Testing::idOf(nexthopTunnel, 1));
  struct Case {
    Zav::Ptr<Zav::Entity> entity;
    Ids ids;  // the two base scalars; then each collection as begin, member, end
  };
  // Id 387 is a scalar in the first table and appears once; in the hardware table it is a
  // collection and appears three times, as begin, member and end. The third table has nothing
  // beyond the two base scalars.
  for (Case const& each : {
           Case{nexthops, {258, 259, 386, 386, 386, 387}},
           Case{hardware, {258, 259, 386, 386, 386, 387, 387, 387}},
           Case{greIntfTunnelTableFactory("gre"), {258, 259}},
       }) {
    SCOPED_TRACE(each.entity->fwkType()->name);
    Output output;
    Adapter& streamed =
        *each.entity->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
    streamed.flowOutIs(output.out(), {}, false, 0);
    // This calls the adapter directly and not through `pass`, which would repeat until 0 and so
    // hide a stop between the two levels.
    EXPECT_EQ(streamed.handleAttrFlowOut(0), 0);
    EXPECT_EQ(output.ids(), each.ids);
    EXPECT_EQ(streamed.marks(), 0u);
  }
}

// An entity knows an output by its writer, which answers for the output's room while it lasts.
TEST(Output, IsKnownByItsWriterWhichAnswersForItsRoomWhileItLasts) {
  auto const map = tunnelRibNameIdMapFactory("ribs");
  // A writer that belongs to no output says it has room, but an entity makes no adapter for it, as
  // there is nothing to send the records to.
  Zav::Ptr<Zav::NboAttrLog::Out> const ofNoOutput = Zav::allocate<Zav::NboAttrLog::Out>();
  EXPECT_TRUE(ofNoOutput->hasSufficientBuffer());
  EXPECT_EQ(map->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, ofNoOutput), nullptr);

  Zav::Ptr<Zav::NboAttrLog::Out> kept;
  {
    Output output;
    Zav::Ptr<Zav::NboAttrLog::Out> const& out = output.out();
    for (bool const room : {true, false}) {
      output.room = room;
      EXPECT_EQ(out->hasSufficientBuffer(), room);
    }
    Zav::Ptr<Adapter> const adapter =
        map->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, out);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->nboAttrLogOut(), &output);
    EXPECT_EQ(map->zavNboAttrLogSa(&output), adapter.get());
    EXPECT_EQ(adapter->flowOutIs(out, {}, false, 0), adapter->zavRawFlowOut());
    // The handle keeps the writer alive beyond the block, while the output itself is destroyed at
    // the closing brace. The adapter is retired first because the map outlives the output.
    kept = out;
    adapter->retire();
  }
  // Once its output has gone, the writer forgets it and reports no room, unlike a writer that
  // never had one, which reports room.
  EXPECT_EQ(kept->demuxer(), nullptr);
  EXPECT_FALSE(kept->hasSufficientBuffer());
}

TEST_F(NameMap, AnExistingAdapterTakesOnlyTheOwnersBitsAndAClonesHasNone) {
  EXPECT_EQ(map->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, nullptr), nullptr);
  Adapter& first = adapter(outputEnabled | flowOnDemand);
  Adapter& again = adapter(Zav::AdapterFlags::readOnly);
  EXPECT_EQ(&again, &first);
  // The second request adds `readOnly` and clears nothing: the bits from the first stay, although
  // the second call did not name them.
  EXPECT_EQ(first.flags().bits(), outputEnabled | flowOnDemand | Zav::AdapterFlags::readOnly);
  EXPECT_EQ(map->zavNboAttrLogSa(&output), &first);

  auto const clone = first.cloneSa();
  EXPECT_EQ(clone->zavNotifierEntity(), map.get());
  EXPECT_EQ(clone->number(), 1u);
  // `outputEnabled` and `flowOnDemand` concern the output of the first adapter and are not carried
  // over; `readOnly` is.
  EXPECT_EQ(clone->flags().bits(), Zav::AdapterFlags::readOnly);
}

TEST_F(NameMap, AReceivedChangeIsAppliedAndNotSentBackAndAProxyRefusesIt) {
  Adapter& streamed = withFlow();
  auto out = Zav::allocate<Zav::NboAttrLog::Out>();
  out->put(U32{42});
  Zav::NboAttrLog::In in(out->bytes());
  // The payload is what a peer would send for 260: the bare number, as the attribute has no key.
  streamed.doHandleAttrDeserialization(260, false, 0, in);
  EXPECT_EQ(map->currentId(), 42u);
  EXPECT_TRUE(output.records.empty());
  map->currentIdIs(43);  // a change of this end goes out again
  EXPECT_EQ(output.records.size(), 1u);

  streamed.flagIs(Zav::AdapterFlags::readOnlyProxy, true);
  // A new reader is needed because the first has been read to its end. The refusal leaves the map
  // at 43.
  Zav::NboAttrLog::In refused(out->bytes());
  EXPECT_THROW(streamed.doHandleAttrDeserialization(260, false, 0, refused), Zav::StreamException);
  EXPECT_EQ(map->currentId(), 43u);
}

TEST(StreamAdapter, AReceivedValueThatItsReaderRefusesRaisesTheReadersErrorAndChangesNothing) {
  std::string const tunnelIdRange =
      "TunnelId::value < TunnelId::minValue or > TunnelId::maxValue not allowed";
  // 2 to the power of 48 is a number the tunnel identifier's reader refuses. It is written as a
  // plain U64, so the bytes can be built without making an identifier from it.
  U64 const aboveTunnelIds = U64{1} << 48;
  auto const nexthops = nexthopTunnelTableFactory("nexthops");
  auto const hardware = nexthopHwTunnelTableFactory("hardware");
  auto const group = Zav::allocate<Tunnel::Decap::DecapGroup>("group");
  // Writes the fields one after another in the order given, so a key must come before its value.
  auto const bytes = [](auto const&... fields) {
    Zav::NboAttrLog::Out out;
    (Zav::writeField(out, fields), ...);
    return std::vector<U8>(out.bytes().begin(), out.bytes().end());
  };
  struct Case {
    char const* what;
    Zav::Ptr<Zav::Entity> entity;
    Zav::AttributeId id;
    std::vector<U8> payload;
    std::string error;
  };
  Output output;
  // Removals are covered too, since they carry a key that has to be read. The chip above the range
  // is spliced in as a raw byte between the two 64-bit fields of the hardware record, and the
  // short value gives two bytes where 387 needs more.
  for (Case const& each : {
           Case{"an entry's key above the tunnel identifiers",
                nexthops,
                386,
                bytes(aboveTunnelIds, NexthopTunnelL3Info()),
                tunnelIdRange},
           Case{"the removal of such a key", nexthops, -386, bytes(aboveTunnelIds), tunnelIdRange},
           Case{"a hardware key's tunnel identifier above them",
                hardware,
                387,
                bytes(HwTunnelKey(1, Brel::ChipId(0)), aboveTunnelIds),
                tunnelIdRange},
           Case{"a hardware key's chip above the chips",
                hardware,
                387,
                Testing::join({bytes(U64{1}), Testing::hex("81"), bytes(U64{1})}),
                "ChipId::value < ChipId::min or > ChipId::null not allowed"},
           Case{"a value cut short",
                nexthops,
                387,
                bytes(U16{1}),
                "An attribute-log record is cut short"},
           Case{"an address of no family",
                group,
                258,
                Testing::join({Testing::hex("00000007"), Testing::zeros(17)}),
                "Not an address of family 7"},
       }) {
    SCOPED_TRACE(each.what);
    Adapter& streamed =
        *each.entity->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
    streamed.flowOutIs(output.out(), {}, false, 0x7FFFFFFF);
    Zav::NboAttrLog::In in(each.payload);
    EXPECT_EQ(
        Testing::errorOf([&] { streamed.doHandleAttrDeserialization(each.id, false, 0, in); }),
        each.error);
  }
  // The readers raise their errors before anything is stored, so not even a default member may
  // remain under the refused keys.
  EXPECT_EQ(nexthops->entryCount(), 0u);
  EXPECT_EQ(hardware->hwKeyToTunnelIdCount(), 0u);
  EXPECT_EQ(group->decapIpCount(), 0u);

  // The refused record is over: this end's own change of the attribute goes out.
  nexthops->nextAvailableIndexIs(5);
  // The one output served every case, so a single record also shows that none of the refused ones
  // was sent back. Had the mark of a change from the peer outlived the error, this change would
  // have been held back with it.
  EXPECT_EQ(output.ids(), (std::vector<Zav::AttributeId>{387}));
}

TEST_F(NameMap, TheEndOfAReceivedSweepRemovesWhatItDidNotSendWithoutSendingItBack) {
  map->tunnelRibNameIs("stale");
  map->tunnelRibNameIs("kept");
  Adapter& streamed = withFlow();
  streamed.doHandleAttrTransaction(259, Marker::begin, 0, nullptr);
  // The system RIB must be among the received names, or the end of the sweep would remove it as
  // well. "stale" is left out on purpose.
  for (char const* name : {"kept", "system-tunnel-rib"}) {
    auto out = Zav::allocate<Zav::NboAttrLog::Out>();
    out->put(Zav::String(name));
    out->put(U32{map->nameToId(name).value()});
    Zav::NboAttrLog::In in(out->bytes());
    streamed.doHandleAttrDeserialization(259, false, 0, in);
  }
  // Between the markers the adapter notes which keys arrive; at the end marker it removes the
  // others. The removals come from the peer's sweep, so they are not sent back.
  streamed.doHandleAttrTransaction(259, Marker::end, 0, nullptr);
  EXPECT_FALSE(map->nameToIdHas("stale"));
  EXPECT_TRUE(map->nameToIdHas("kept"));
  EXPECT_TRUE(output.records.empty());
  // 260 is a scalar, and markers are accepted for collections alone.
  EXPECT_THROW(streamed.doHandleAttrTransaction(260, Marker::begin, 0, nullptr),
               Zav::StreamException);
}

TEST(StreamAdapter, EachTypeListsTheCollectionsThatANewPeerGetsWholeAndAnnouncesItsLevels) {
  Output output;
  auto const adapterOf = [&](Zav::Ptr<Zav::Entity> const& entity) {
    return entity->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
  };
  using Ids = std::vector<Zav::AttributeId>;
  struct Case {
    Zav::Ptr<Zav::Entity> entity;
    Ids reqSync;
  };
  // The list holds the collections and ends with 0, so a type that streams scalars alone answers
  // with just the 0.
  for (Case const& each : {
           Case{tunnelRibNameIdMapFactory("a"), {259, 0}},
           Case{nexthopTunnelTableFactory("b"), {386, 0}},
           Case{nexthopHwTunnelTableFactory("c"), {386, 387, 0}},
           Case{ldpTunnelTableFactory("d"), {0}},
           Case{bgpLuConvergenceFactory("e"), {0}},
           Case{tunnelConvergenceFactory("f"), {258, 0}},
           Case{Zav::allocate<Tunnel::Decap::DecapGroup>("g"), {258, 259, 0}},
           Case{Tunnel::Decap::configInputFactory("h"), {258, 0}},
       }) {
    SCOPED_TRACE(each.entity->fwkType()->name);
    auto const reqSync = adapterOf(each.entity)->attrIdsReqSync();
    EXPECT_EQ(Ids(reqSync.begin(), reqSync.end()), each.reqSync);
  }

  auto const gre = greIntfTunnelTableFactory("gre");
  adapterOf(gre)->doSerializeOrphan();
  auto in = output.records.back().in();
  // The announcement gives the number of type names, then the names from the most derived to the
  // base, then the entity's own name.
  ASSERT_EQ(in.nextU32(), 2u);
  EXPECT_EQ(in.nextString(), "Tunnel::TunnelTable::L3IntfTunnelTableBase");
  EXPECT_EQ(in.nextString(), "Tunnel::TunnelTable::TunnelTableBase");
  EXPECT_EQ(in.nextString(), "gre");
}

TEST(StreamAdapter, AChildIsAnnouncedByItsParentsRecordAndStreamsThroughItsOwnAdapter) {
  using namespace Tunnel::Decap;
  Output output;
  auto const input = configInputFactory("input");
  auto const parent = input->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
  auto const group = input->decapGroupIs("g");
  ASSERT_EQ(output.ids(), (std::vector<Zav::AttributeId>{258}));
  auto in = output.records[0].in();
  EXPECT_EQ(in.nextString(), "g");
  Adapter* const child = group->zavNboAttrLogSa(&output);
  ASSERT_NE(child, nullptr);
  // The parent's record holds the key and the number of the child's adapter, not the group's
  // contents; by this number the peer can tie later records to the group.
  EXPECT_EQ(in.nextU32(), child->entityId().number);

  group->destinationPortIs(4789);  // from the group's adapter
  ASSERT_EQ(output.records.size(), 2u);
  EXPECT_EQ(output.records[1].id, 261);

  // Asked again, the parent announces the same adapter.
  Zav::ZavType const& type = ConfigInput::_zavType;
  type.childAttrLogIs(&type, "decapGroup", group, &output);
  EXPECT_EQ(output.records.back().id, 258);
  EXPECT_EQ(group->zavNboAttrLogSa(&output), child);
  // Another name is the base type's, which streams no children: nothing is announced.
  std::size_t const records = output.records.size();
  for (char const* other : {"decapIp", "name", "absent"}) {
    type.childAttrLogIs(&type, other, group, &output);
  }
  EXPECT_EQ(output.records.size(), records);
  // A group made on its own is not a member of this input, so announcing it under the input's
  // collection raises an error.
  EXPECT_THROW(
      type.childAttrLogIs(&type, "decapGroup", Zav::allocate<DecapGroup>("alone"), &output),
      Zav::StreamException);

  input->decapGroupDel("g");
  EXPECT_EQ(output.records.back().id, -258);
  // Removing the member also takes its adapter away. The local handle keeps the group alive, which
  // is how the next change can show that it no longer streams.
  EXPECT_EQ(group->zavNboAttrLogSa(&output), nullptr);
  output.records.clear();
  group->destinationPortIs(1);  // a removed group that lives on streams no more
  EXPECT_TRUE(output.records.empty());
}

TEST(StreamAdapter, AChildAnnouncedAgainKeepsItsAdapterAndOneRenumberedGetsANewOne) {
  using namespace Tunnel::Decap;
  Output output;
  auto const input = configInputFactory("input");
  auto const parent = input->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
  auto const receive = [&](U32 number) {
    auto out = Zav::allocate<Zav::NboAttrLog::Out>();
    out->put(Zav::String("g"));
    out->put(number);
    Zav::NboAttrLog::In in(out->bytes());
    parent->doHandleAttrDeserialization(258, false, 0, in);
    return input->decapGroup("g")->zavNboAttrLogSa(&output);
  };
  // The handle keeps the first adapter alive, so that its address cannot be reused and the
  // comparison with later answers stays meaningful.
  Zav::Ptr<Adapter> const first = receive(5);
  ASSERT_NE(first, nullptr);
  // The second field is false for a number that came from the peer, whereas `doFixChildFlags` sets
  // it to true for numbers given at this end.
  EXPECT_EQ(first->entityId(), (Zav::EntityId{5, false}));
  EXPECT_EQ(receive(5), first.get());  // as a sweep announces it once more
  EXPECT_FALSE(first->retired());
  std::size_t const adapters = output.adapters.size();
  // A different number means another entity at the peer, so the adapter is replaced and not
  // renumbered. The count of adapters stays the same because the old one is removed as the new one
  // comes in.
  EXPECT_EQ(receive(6)->entityId(), (Zav::EntityId{6, false}));
  EXPECT_EQ(output.adapters.size(), adapters);  // the old one has gone
  EXPECT_TRUE(output.records.empty());          // nothing received goes back
}

}  // namespace

namespace {

// A record that stands for another: a length and an offset, the ids that it may stand for and,
// for a positive one, a field; then that record, whose child number may lie at the offset.
struct Wrapped {
  U16 offset = 0;
  std::vector<Zav::AttributeId> ids;
  char const* name = "g";
  std::vector<U8> gap = {};  // between the name and the number
  std::optional<U32> number = {};

  /// A positive id in hand is followed by the field.
  std::vector<U8> bytes(bool positive) const {
    auto out = Zav::allocate<Zav::NboAttrLog::Out>();
    // The length covers itself, the offset and the ids, but not the field or the name: three ids
    // give 4 + 4 * 3 = 16.
    out->put(static_cast<U16>(4 + 4 * ids.size()));
    out->put(offset);
    // The cast keeps the bits of a negative id, so -258 travels as its two's complement.
    for (Zav::AttributeId const id : ids) out->put(static_cast<U32>(id));
    if (positive) out->put(U32{0x97});
    out->put(Zav::String(name));
    for (U8 const byte : gap) out->put(byte);
    if (number) out->put(*number);
    return {out->bytes().begin(), out->bytes().end()};
  }
};

TEST(StreamAdapter, AWrappedRecordIsAppliedAsTheChildRecordThatItStandsForAndAnotherIsRefused) {
  using namespace Tunnel::Decap;
  Output output;
  auto const input = configInputFactory("input");
  auto const parent = input->zavNboAttrLogSaIs(Zav::Zav_BitSet(outputEnabled), 1, output.out());
  auto const receive = [&](Zav::AttributeId id, Wrapped const& wrapped, bool positive = true) {
    std::vector<U8> const bytes = wrapped.bytes(positive);
    Zav::NboAttrLog::In in(bytes);
    parent->doHandleAttrDeserialization(id, false, 0, in);
  };
  // Answers 0 both when the group is missing and when it has no adapter; the numbers received in
  // this test are not 0.
  auto const numberOf = [&](char const* name) {
    auto const group = input->decapGroup(name);
    Adapter* const adapter = group ? group->zavNboAttrLogSa(&output) : nullptr;
    return adapter ? adapter->entityId().number : 0;
  };

  // The parent streams no 261, so the list is searched further and 258 is used. With offset 0 the
  // number is read directly after the name.
  receive(144, {.ids = {261, 258, -258}, .number = 7});
  EXPECT_EQ(numberOf("g"), 7U);
  // With an offset, the number lies there, past whatever follows the name.
  Wrapped atOffset{.ids = {258}, .name = "h", .gap = {1, 2, 3}, .number = 9};
  // The offset counts from the first byte of the record, so the size less the four bytes of the
  // number points at the number. The size does not depend on the offset's value, so it can be
  // taken before the offset is set.
  atOffset.offset = static_cast<U16>(atOffset.bytes(true).size() - 4);
  receive(-144, atOffset);
  EXPECT_EQ(numberOf("h"), 9U);
  // The listed id decides what happens, not the sign of the outer one: -144 with 258 added "h"
  // above, and -144 with -258 removes "g" here.
  receive(-144, {.ids = {-258}}, false);
  EXPECT_EQ(input->decapGroup("g"), nullptr);
  EXPECT_NE(input->decapGroup("h"), nullptr);
  EXPECT_TRUE(output.records.empty());  // nothing received goes back

  struct Refused {
    Zav::AttributeId id;
    Wrapped wrapped;
    std::string error;
  };
  // The first two list no id that the parent streams. In the third the header takes 4 + 4 * 1 = 8
  // bytes, so an offset of 5 points into the list of ids, ahead of the name.
  for (Refused const& each : {
           Refused{144,
                   {.ids = {261, 5}, .number = 7},
                   "A record of attribute 144, which is not streamed"},
           Refused{-144, {.ids = {-261}}, "A record of attribute -144, which is not streamed"},
           Refused{144,
                   {.offset = 5, .ids = {258}, .number = 7},
                   "A wrapped record's offset is outside it"},
       }) {
    SCOPED_TRACE(each.error);
    EXPECT_EQ(Testing::errorOf<Zav::StreamException>([&] { receive(each.id, each.wrapped); }),
              each.error);
  }
  // The first two bytes claim a length of 40, but the record has eight bytes, so it must be
  // refused before the ids are read.
  std::vector<U8> const cut{0, 40, 0, 0, 0, 0, 1, 2};
  Zav::NboAttrLog::In in(cut);
  EXPECT_EQ(Testing::errorOf<Zav::StreamException>(
                [&] { parent->doHandleAttrDeserialization(144, false, 0, in); }),
            "A wrapped record that runs past its record");
  // "h" is the one group left, so no refused record has created a group before it failed.
  EXPECT_EQ(input->decapGroupCount(), 1U);
}

}  // namespace
