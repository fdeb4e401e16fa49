// Entities that follow each other over a connection, on a socket pair within the test.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <zav/log/Connection.h>
#include <zav/reflection/Describe.h>

#include "support/Checks.h"
#include "support/Convergence.h"
#include "support/Links.h"

namespace Testing {

/// A small configuration: a level, and weights by name.
class Settings : public Zav::Entity {
 public:
  ZAV_ENTITY(Settings);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<Settings>;

  class NotifieeConst : public Zav::NotifieeOf<Settings, Zav::Entity::NotifieeConst> {
   public:
    virtual void onWeight(Zav::String const&) {}
    virtual void onLevel() {}
  };
  class Notifiee : public NotifieeConst {};

  // The ids 258 and 259 are the ones that the hand-made records below carry, so they must change
  // together. The note is local to each end: a record for 260 is refused.
  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::members(258, "weight", &Settings::weight_, &NotifieeConst::onWeight),
        Zav::scalar(259, "level", &Settings::level_, &NotifieeConst::onLevel),
        Zav::scalar(260, "note", &Settings::note_, &NotifieeConst::onLevel, Zav::Streaming::local));
  }

  explicit Settings(Zav::Name const& name) : Entity(name) {}

  // A key that is not there reads as 0, and the tests use that to see that a member has gone or
  // has not yet come.
  U32 weight(Zav::String const& key) const { return weight_.get(key); }
  void weightIs(Zav::String const& key, U32 value) { Zav::membersIs<"weight">(*this, key, value); }
  U32 weightDel(Zav::String const& key) { return Zav::membersDel<"weight">(*this, key); }
  U32 level() const { return level_; }
  void levelIs(U32 level) { Zav::scalarIs<"level">(*this, level); }
  void noteIs(U32 note) { Zav::scalarIs<"note">(*this, note); }
  U32 note() const { return note_; }

  // Leaves out the note, which is not streamed and may differ between two ends that agree. With
  // equal counts, finding each key of one map in the other is enough to show that the keys are the
  // same.
  bool operator==(Settings const& other) const {
    if (level_ != other.level_ || weight_.count() != other.weight_.count()) return false;
    for (auto const& [key, value] : weight_.iteratorConst()) {
      // Membership is asked first because a missing key reads as 0 and would pass for a stored 0.
      if (!other.weight_.isMemberOf(key) || other.weight_.get(key) != value) return false;
    }
    return true;
  }

 private:
  Zav::HashMap2018<Zav::String, U32> weight_;
  U32 level_ = 0;
  U32 note_ = 0;
};

}  // namespace Testing

ZAV_DEFINE_ENTITY(Testing::Settings);

// Runs before main, so the type is known when the first test starts. A connection that is sent the
// announcement of an unknown type refuses it.
[[gnu::constructor]] static void registerSettings() { Zav::registerTypes<Testing::Settings>(); }

namespace {

using Testing::Settings;

using Testing::Link;

Zav::Ptr<Settings> settings(char const* name) { return Zav::allocate<Settings>(name); }

TEST(Connection, APeerGetsTheWholeStateThenEachChangeAndItsOwnChangesFlowBack) {
  auto const original = settings("a");
  original->weightIs("x", 1);
  original->weightIs("y", 2);
  original->levelIs(7);
  original->noteIs(3);
  auto const copy = settings("a");
  // A member that only the copy has. It must be gone after the first drain, so the first state
  // replaces what the copy held and does not merge with it.
  copy->weightIs("stale", 9);

  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();
  EXPECT_EQ(*copy, *original);
  EXPECT_EQ(copy->note(), 0U);  // not streamed

  original->weightDel("x");
  original->levelIs(8);
  // Changed on the subscriber's side while changes from the other side wait; the drain has to
  // carry both ways.
  copy->weightIs("z", 5);
  link.drain();
  EXPECT_EQ(*copy, *original);
  EXPECT_EQ(original->weight("z"), 5U);
}

TEST(Connection, AChangeThatAnObserverMakesWhileARecordIsAppliedIsSent) {
  auto const original = settings("a");
  auto const copy = settings("a");
  struct Answer : Settings::NotifieeConst {
    void onWeight(Zav::String const& key) override {
      if (key == "ask") settings()->weightIs("answer", 42);
    }
    void onLevel() override {
      // Setting 6 calls this handler again, within the call. The test for exactly 5 ends it there.
      if (settings()->level() == 5) settings()->levelIs(6);
    }
    // An observer gets its entity as const, so it casts that away to answer with a change of its
    // own.
    Zav::Ptr<Settings> settings() const { return boost::const_pointer_cast<Settings>(notifier()); }
  } answer;
  answer.notifierIs(copy);
  answer.isRegisteredNotifieeIs(true);

  Link link;
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();
  original->weightIs("ask", 1);
  original->levelIs(5);
  link.drain();
  EXPECT_EQ(original->weight("answer"), 42U);
  EXPECT_EQ(original->level(), 6U);
  EXPECT_EQ(*copy, *original);
}

// The dispatch that a handler calls is answered at once; the one that runs the handler applies
// the records after it, each once, and writes what the handler changed.
TEST(Connection, AHandlerThatDispatchesItsOwnConnectionHasEachRecordAppliedOnce) {
  auto const original = settings("a");
  auto const copy = settings("a");
  Link link;
  struct Redispatch : Settings::NotifieeConst {
    void onWeight(Zav::String const& key) override {
      ++heard[std::string(key)];
      // Called from within the dispatch that is applying this record. It must return true without
      // applying the records that still wait, or they would be applied out of turn or twice.
      EXPECT_TRUE(connection->dispatch());
      if (key == "ask") boost::const_pointer_cast<Settings>(notifier())->weightIs("answer", 42);
    }
    Zav::Connection* connection = nullptr;
    std::map<std::string, int> heard;
  } redispatch;
  redispatch.connection = link.there.get();
  redispatch.notifierIs(copy);
  redispatch.isRegisteredNotifieeIs(true);
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();

  original->weightIs("ask", 1);
  // Enough records after "ask" that many still wait while the handler runs, which gives a nested
  // dispatch the chance to take them.
  for (U32 key = 0; key != 200; ++key) original->weightIs("k" + std::to_string(key), key);
  link.drain();
  EXPECT_EQ(*copy, *original);
  EXPECT_EQ(original->weight("answer"), 42U);
  // The 200 numbered keys, "ask", and "answer", which the handler hears as it sets it.
  EXPECT_EQ(redispatch.heard.size(), 202U);
  for (auto const& [key, times] : redispatch.heard) EXPECT_EQ(times, 1) << key;
}

TEST(Connection, ACopyThatOutlivesItsConnectionIsBroughtUpToDateByTheNext) {
  auto const original = settings("a");
  auto const copy = settings("a");
  {
    // The block ends the first connection while both entities live on, so the deletion and the
    // addition after it happen with nothing to carry them.
    Link first;
    original->weightIs("kept", 1);
    original->weightIs("gone", 2);
    first.here->publish(original);
    first.there->subscribe(copy);
    first.drain();
  }
  original->weightDel("gone");
  original->weightIs("new", 3);
  Link second;
  second.here->publish(original);
  second.there->subscribe(copy);
  second.drain();
  // The second connection is never told that "gone" was deleted. The copy loses it because the new
  // connection's first state does not contain it.
  EXPECT_EQ(*copy, *original);
}

TEST(Connection, ConvergesWhereverFlowControlAndLostConnectionsInterrupt) {
  Testing::expectConvergence(
      7,
      20,
      3000,
      [] { return settings("a"); },
      [](Settings& original, std::mt19937& random) {
        // Only 400 names for many changes, so that deletions often find a member and new values
        // often replace old ones.
        std::string const key = "k" + std::to_string(random() % 400);
        // Of the four outcomes one deletes and one sets the level; the other two set a weight, so
        // the map tends to fill.
        switch (random() % 4) {
          case 0:
            original.weightDel(key);
            break;
          case 1:
            original.levelIs(static_cast<U32>(random()));
            break;
          default:
            original.weightIs(key, static_cast<U32>(random()));
        }
      },
      [](Settings const& copy, Settings const& original) { EXPECT_EQ(copy, original); });
}

TEST(Connection, ACopyPublishedOnwardRelaysWhatItReceives) {
  auto const original = settings("a");
  auto const middle = settings("a");
  auto const last = settings("a");
  Link first;
  Link second;
  first.here->publish(original);
  first.there->subscribe(middle);
  // The middle entity is the copy of one connection and the original of the next. What it receives
  // from the first has to be sent on by the second.
  second.here->publish(middle);
  second.there->subscribe(last);
  original->weightIs("x", 1);
  original->levelIs(3);
  // The link nearer the change is drained first, so one round can carry it over both hops. The way
  // back below drains in the other order.
  for (int round = 0; round != 3; ++round) {
    first.drain();
    second.drain();
  }
  EXPECT_EQ(*last, *original);
  last->weightIs("back", 2);
  for (int round = 0; round != 3; ++round) {
    second.drain();
    first.drain();
  }
  EXPECT_EQ(original->weight("back"), 2U);
}

TEST(Connection, AStalledPeerCostsOneMarkPerChangedMember) {
  auto const original = settings("a");
  auto const copy = settings("a");
  // The limit on output is small here, so the loop below soon reaches the point where changes wait
  // as marks.
  Link link(256);
  link.here->publish(original);
  link.there->subscribe(copy);
  link.drain();
  // The peer reads nothing more: the socket and then the output fill, and changes wait.
  for (int fill = 0; link.here->marks() == 0; ++fill) {
    // A new key each time, so that each change is one more record to send; the loop ends at the
    // first change that has to wait.
    original->weightIs("fill" + std::to_string(fill), 1);
    link.here->dispatch();
  }
  std::size_t const before = link.here->marks();
  for (U32 value = 0; value != 1000; ++value) {
    original->weightIs("busy", value);
    original->levelIs(value);
  }
  // One mark for "busy" and one for the level, after 2000 changes. A mark says only that a member
  // changed, so the value sent later is the one it has then, 999 for both.
  EXPECT_EQ(link.here->marks(), before + 2);
  link.drain();
  EXPECT_EQ(link.here->marks(), 0U);
  EXPECT_EQ(*copy, *original);
}

TEST(Connection, MakesAnEntityThatNobodySubscribedTo) {
  auto const original = settings("made");
  original->levelIs(4);
  Link link;
  link.here->publish(original);
  link.drain();
  // The connection made this entity itself from the announced type and name, so it is looked up by
  // name and cast to its type.
  auto const made = boost::dynamic_pointer_cast<Settings>(link.there->entity("made"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->level(), 4U);
}

TEST(Connection, ACopyThatIsReadOnlyKeepsItsChangesAndSaysSo) {
  auto const original = settings("a");
  auto const copy = settings("a");
  Link link;
  link.here->publish(original);
  link.there->subscribe(copy, {.readOnly = true});
  link.drain();
  // The error comes after the change is made: the copy keeps 5, as checked below, and nothing is
  // sent, so the original stays at 0.
  EXPECT_THROW(copy->levelIs(5), Zav::ReadOnlyException);
  link.drain();
  EXPECT_EQ(copy->level(), 5U);
  EXPECT_EQ(original->level(), 0U);
}

// A record that raises as it is applied, here because the copy that it changes is read-only on
// another connection, is consumed all the same: the records after it are applied at the next
// dispatch, and none twice.
TEST(Connection, ARecordThatRaisesAsItIsAppliedIsNotAppliedAgain) {
  auto const readOnlySource = settings("a");
  auto const source = settings("a");
  auto const copy = settings("a");
  Link readOnly;
  Link link;
  readOnly.here->publish(readOnlySource);
  // The copy now follows two connections, and this one forbids changes to it. A record that
  // arrives on the other link changes the copy and so raises.
  readOnly.there->subscribe(copy, {.readOnly = true});
  readOnly.drain();
  link.here->publish(source);
  link.there->subscribe(copy);
  link.drain();

  source->levelIs(5);
  source->levelIs(6);  // both records now wait in one read
  link.here->dispatch();
  int raised = 0;
  // Bounded, so that a record that is never consumed fails the test and does not hang it. Two
  // rounds are enough: the first applies 5 and raises, the second applies 6 and raises.
  for (int round = 0; round != 10 && copy->level() != 6; ++round) {
    try {
      link.there->dispatch();
    } catch (Zav::ReadOnlyException const&) {
      ++raised;
    }
  }
  EXPECT_EQ(copy->level(), 6U);
  // One for each record. A record applied again would raise once more and make this larger.
  EXPECT_EQ(raised, 2);
  EXPECT_NO_THROW(link.there->dispatch());
}

// Announces an entity named "s", so a test that subscribes its own copy to these bytes must give
// it that name.
std::vector<U8> announcement(S32 attribute) {
  return Testing::peerAnnouncement("Testing::Settings", "s", attribute);
}

/// A connection that has been given `bytes` by its peer, whose end of the socket pair is `peer`.
struct Received {
  explicit Received(std::vector<U8> const& bytes) {
    int sockets[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    link = Zav::connectionFactory(sockets[0]);
    peer = sockets[1];
    EXPECT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Closes the peer's end only; the other descriptor was handed to the connection.
  ~Received() { ::close(peer); }

  Zav::Ptr<Zav::Connection> link;
  int peer;
};

/// A peer's record of the member `key` of "weight".
std::vector<U8> weightRecord(char const* key, U32 value) {
  auto const payload = Zav::allocate<Zav::NboAttrLog::Out>();
  payload->put(Zav::String(key));
  payload->put(value);
  return Testing::peerRecord(1, 258, payload->bytes());
}

std::vector<U8> joined(std::vector<std::vector<U8>> const& records) {
  std::vector<U8> bytes;
  for (std::vector<U8> const& record : records)
    bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

// A type of its own, so that a test can tell an observer's error from the StreamException that a
// connection raises.
struct HandlerError : std::runtime_error {
  using runtime_error::runtime_error;
};

/// Counts the members of "weight" that it hears of, and raises for each that `raises` names.
struct Raising : Settings::NotifieeConst {
  explicit Raising(Zav::Ptr<Settings> const& settings) {
    notifierIs(settings);
    isRegisteredNotifieeIs(true);
  }
  void onWeight(Zav::String const& key) override {
    // Counted before it raises, so a record whose handler raised is in the count, and one applied
    // twice shows as 2.
    ++heard[std::string(key)];
    if (raises(std::string(key))) raise();
  }
  std::map<std::string, int> heard;
  std::function<bool(std::string const&)> raises;
  /// How it raises: by default with an error of its own kind.
  std::function<void()> raise = [] { throw HandlerError("the observer's own"); };
};

// An observer's error is this end's own: it reaches the caller with the record applied once, and
// the connection applies the records after it at the next dispatch. A record that the entity
// refuses still ends the connection, with its reason.
TEST(Connection, AnObserversErrorReachesTheCallerAndTheRecordsAfterItWaitForTheNextDispatch) {
  auto const copy = settings("s");
  Raising raising(copy);
  raising.raises = [](std::string const& key) { return key == "raise"; };
  // The announcement has to come first, since a record for an entity that was not announced is
  // refused.
  Received received(joined({announcement(Zav::announcementAttributeId),
                            weightRecord("raise", 1),
                            weightRecord("after", 2)}));
  received.link->subscribe(copy);
  EXPECT_THROW(received.link->dispatch(), HandlerError);
  EXPECT_EQ(copy->weight("raise"), 1U);
  // All three records were already written, yet the one after the error is not applied until the
  // next dispatch.
  EXPECT_EQ(copy->weight("after"), 0U);
  EXPECT_TRUE(received.link->dispatch());
  EXPECT_EQ(copy->weight("after"), 2U);
  EXPECT_EQ(raising.heard, (std::map<std::string, int>{{"after", 1}, {"raise", 1}}));

  // A change of the level with an empty payload: the attribute is known but there is no value to
  // read, so the entity refuses it.
  std::vector<U8> const levelWithoutValue = Testing::peerRecord(1, 259, {});
  ASSERT_EQ(::write(received.peer, levelWithoutValue.data(), levelWithoutValue.size()),
            static_cast<ssize_t>(levelWithoutValue.size()));
  try {
    received.link->dispatch();
    ADD_FAILURE() << "the record was taken";
  } catch (Zav::StreamException const& error) {
    EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(received.link->dispatch());
}

// A stream error that a handler raises is the handler's, whatever connection it came from: the
// connection whose record the handler heard stays open and goes on following its peer.
TEST(Connection, AStreamErrorThatAHandlerRaisesLeavesTheConnectionOpen) {
  // These four bytes are a record length that is refused as too long, so dispatching this
  // connection raises a StreamException.
  Received badPeer(std::vector<U8>{0x7F, 0xFF, 0xFF, 0xFF});
  Link other;
  auto const onOther = settings("b");
  // Published once here, so that the last case below, which publishes it again, raises.
  other.here->publish(onOther);
  struct Case {
    char const* name;
    std::function<void()> raise;
  };
  Case const cases[] = {
      {"raised by the handler itself", [] { throw Zav::StreamException("the handler's own"); }},
      {"from another connection whose peer sent a bad record", [&] { badPeer.link->dispatch(); }},
      {"from publishing what another connection publishes already",
       [&] { other.here->publish(onOther); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const original = settings("a");
    auto const copy = settings("a");
    Raising raising(copy);
    raising.raises = [](std::string const& key) { return key == "raise"; };
    raising.raise = each.raise;
    Link link;
    link.here->publish(original);
    link.there->subscribe(copy);
    link.drain();

    original->weightIs("raise", 1);
    link.here->dispatch();
    EXPECT_THROW(link.there->dispatch(), Zav::StreamException);
    // The error has the same type as one for bad bytes, which would have closed the connection.
    // True shows that this one was not taken for such an error.
    EXPECT_TRUE(link.there->dispatch());
    original->weightIs("next", 2);
    link.drain();
    EXPECT_EQ(*copy, *original);
  }
}

// A handler that raises at every record that arrives keeps nothing of this end's from going out:
// each dispatch that passes its error on has written what waited, at once or as marks.
TEST(Connection, WhatThisEndChangesGoesOutThoughAHandlerRaisesAtEveryArrivingRecord) {
  struct Case {
    char const* name;
    std::size_t outputLimit;
  };
  Case const cases[] = {
      {"written at once", Zav::Connection::defaultOutputLimit},
      {"waiting as marks", 16},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const original = settings("a");
    // Two entities go in opposite directions: "a" arrives at the far end, where the observer
    // raises, while "b" is changed at that end and must still get out.
    auto const copy = settings("a");
    auto const mine = settings("b");
    auto const mineThere = settings("b");
    Raising raising(copy);
    raising.raises = [](std::string const&) { return true; };
    Link link(each.outputLimit);
    link.here->publish(original);
    link.there->subscribe(copy);
    link.there->publish(mine);
    link.here->subscribe(mineThere);
    link.drain();

    // Starts at 1 and gives each key a new value every turn, so each assignment is a change that
    // is sent.
    for (U32 turn = 1; turn != 20; ++turn) {
      for (U32 change = 0; change != 4; ++change)
        original->weightIs("k" + std::to_string(change), turn);
      link.here->dispatch();
      mine->levelIs(turn);
      mine->weightIs("turn" + std::to_string(turn), turn);
      // A dispatch that raises leaves the later records for the next one. Two calls against four
      // changed keys mean that the second also finds a record to raise at.
      for (int again = 0; again != 2; ++again) {
        EXPECT_THROW(link.there->dispatch(), HandlerError);
      }
      link.here->dispatch();
      // Checked every turn and not just at the end, so that output held back until the handler
      // stops raising would fail here.
      ASSERT_EQ(*mineThere, *mine) << "turn " << turn;
    }
    // The observer stops raising first, since the drain dispatches the same connection and would
    // pass its errors on.
    raising.raises = [](std::string const&) { return false; };
    link.drain();
    EXPECT_EQ(*copy, *original);
  }
}

// The end of a sweep removes every member that was not sent, though an observer raises as each
// goes; the first error follows.
TEST(Connection, TheEndOfASweepRemovesAllThatWasNotSentThoughAnObserverRaisesAsEachGoes) {
  auto const copy = settings("s");
  for (int key = 0; key != 50; ++key) copy->weightIs("k" + std::to_string(key), 1);
  Raising raising(copy);
  // Members that are present hold 1 or 5, so a weight of 0 means the member has just gone. The
  // arrival of "sent" therefore does not raise.
  raising.raises = [&](std::string const& key) { return copy->weight(key) == 0; };
  // Kind 2 begins a sweep of attribute 258 and kind 3 ends it. What was not sent between the two
  // is removed at the end: all fifty old members, but not "sent".
  Received received(joined({announcement(Zav::announcementAttributeId),
                            Testing::peerRecord(2, 258, {}),
                            weightRecord("sent", 5),
                            Testing::peerRecord(3, 258, {})}));
  received.link->subscribe(copy);
  EXPECT_THROW(received.link->dispatch(), HandlerError);
  // Fifty removals and the arrival of "sent". An end that stopped at the first error would have
  // been heard for fewer.
  EXPECT_EQ(raising.heard.size(), 51U);
  for (int key = 0; key != 50; ++key) EXPECT_EQ(copy->weight("k" + std::to_string(key)), 0U);
  EXPECT_EQ(copy->weight("sent"), 5U);
  EXPECT_TRUE(received.link->dispatch());
}

TEST(Connection, AnAnnouncementIsARecordOfAttribute136AndAnEarlierPeersOfZeroIsTaken) {
  Received sent({});
  sent.link->publish(settings("s"));
  sent.link->dispatch();
  // Four bytes of length, one of kind, one more, four for the entity's number and four for the
  // attribute. That puts the kind at index 4 and the attribute at 10.
  std::array<U8, 14> head{};
  ASSERT_EQ(::read(sent.peer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(head[4], 4);  // an announcement
  Zav::NboAttrLog::In attribute(std::span<U8 const>(head).subspan(10));
  EXPECT_EQ(attribute.nextU32(), Zav::announcementAttributeId);

  for (S32 const id : {Zav::announcementAttributeId, 0}) {
    SCOPED_TRACE(id);
    Received received(announcement(id));
    EXPECT_TRUE(received.link->dispatch());
    EXPECT_NE(received.link->entity("s"), nullptr);
  }
}

TEST(Connection, RefusesBadBytesWithAClearErrorAndCloses) {
  struct Case {
    char const* name;
    std::vector<U8> bytes;
  };
  // Announces the entity correctly and then sends an empty change for the given attribute, so that
  // it is the attribute, not a missing announcement, that is refused.
  auto const announced = [&](S32 attribute) {
    std::vector<U8> bytes = announcement(Zav::announcementAttributeId);
    std::vector<U8> const change = Testing::peerRecord(1, attribute, {});
    bytes.insert(bytes.end(), change.begin(), change.end());
    return bytes;
  };
  // A length counts what follows it, and kind, the byte after it, entity and attribute already
  // take 10, so 2 is too short. The unknown type has 24: those 10, a number of 4, "no" with its
  // length in 6, and an empty name in 4.
  std::vector<Case> const cases{
      {"an attribute that is not streamed", announced(260)},
      {"an announcement under an attribute not its own", announcement(137)},
      {"the lowest attribute id, which has no negation", announced(INT32_MIN)},
      {"too long", {0x7F, 0xFF, 0xFF, 0xFF}},
      {"too short", {0, 0, 0, 2, 1, 1}},
      {"unannounced", {0, 0, 0, 10, 1, 1, 0, 0, 0, 9, 0, 0, 1, 2}},
      {"an unknown type",
       {0, 0, 0, 24, 4, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'n', 'o', 0, 0, 0, 0}},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    Received received(each.bytes);
    EXPECT_THROW(received.link->dispatch(), Zav::StreamException);
    // After a refusal the connection is closed, so a second dispatch returns false and does not
    // raise again.
    EXPECT_FALSE(received.link->dispatch());
  }
}

// A sweep that begins again, before the last one ended, marks every member anew: what was sent
// before it goes at the end unless it is sent again.
TEST(Connection, ASweepThatBeginsAgainRemovesWhatWasNotSentSinceItsLastBegin) {
  auto const record = [](U8 kind, S32 attribute, Zav::NboAttrLog::Out const* payload) {
    auto const out = Zav::allocate<Zav::NboAttrLog::Out>();
    // The length leaves out its own four bytes: 1 + 1 + 4 + 4 makes the 10, and the payload comes
    // on top. A null payload gives a bare record, as for the begin and end of a sweep.
    out->put(static_cast<U32>(10 + (payload != nullptr ? payload->bytes().size() : 0)));
    out->put(kind);
    out->put(U8{1});
    out->put(U32{1});
    out->put(attribute);
    if (payload != nullptr) out->put(payload->bytes());
    return std::vector<U8>(out->bytes().begin(), out->bytes().end());
  };
  auto const names = Zav::allocate<Zav::NboAttrLog::Out>();
  names->put(U32{1});
  names->put(Zav::String("Testing::Settings"));
  names->put(Zav::String("s"));
  auto const member = Zav::allocate<Zav::NboAttrLog::Out>();
  member->put(Zav::String("sent"));
  member->put(U32{5});
  std::vector<U8> const begin = record(2, 258, nullptr);
  std::vector<U8> const sent = record(1, 258, member.get());

  struct Case {
    char const* name;
    std::vector<std::vector<U8>> sweep;
    U32 count;
  };
  // In the first case the second begin marks "sent" again and nothing clears the mark, so the end
  // removes it. In the second it is sent after the last begin and stays.
  std::vector<Case> const cases{
      {"sent, then begun again", {begin, sent, begin}, 0},
      {"begun again, then sent", {begin, begin, sent}, 1},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const copy = settings("s");
    // Never sent in either case, so it has to go at the end of both.
    copy->weightIs("kept", 1);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    auto const link = Zav::connectionFactory(sockets[0]);
    link->subscribe(copy);
    std::vector<U8> bytes = record(4, 0, names.get());
    for (std::vector<U8> const& part : each.sweep)
      bytes.insert(bytes.end(), part.begin(), part.end());
    std::vector<U8> const end = record(3, 258, nullptr);
    bytes.insert(bytes.end(), end.begin(), end.end());
    ASSERT_EQ(::write(sockets[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    link->dispatch();
    EXPECT_EQ(copy->weight("kept"), 0U);
    // Gives 0 where the member was removed and 5 where it stayed.
    EXPECT_EQ(copy->weight("sent"), 5 * each.count);
    ::close(sockets[1]);
  }
}

TEST(Connection, RefusesAtOnceADescriptorThatIsNotAStreamSocketAndLeavesItOpen) {
  int pipe[2];
  int datagrams[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  std::FILE* const file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Gives a number that was just a descriptor and is no longer open. The test opens nothing after
  // it, so the number is not taken again by the test itself.
  int const closed = ::dup(pipe[0]);
  ::close(closed);

  struct Case {
    char const* what;
    int descriptor;
    char const* says;
  };
  Case const cases[] = {
      {"no descriptor", -1, "descriptor -1 is not open"},
      {"a closed descriptor", closed, "is not open"},
      {"a pipe", pipe[0], "is not a socket"},
      {"a regular file", ::fileno(file), "is not a socket"},
      {"a datagram socket", datagrams[0], "is a socket of another type"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    std::string const error =
        Testing::errorOf<Zav::StreamException>([&] { Zav::connectionFactory(each.descriptor); });
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "A connection needs a stream socket", error);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, each.says, error);
    // The first two cases were never open, so asking for their flags would fail whatever the
    // factory did.
    if (each.descriptor != -1 && each.descriptor != closed) {
      EXPECT_NE(::fcntl(each.descriptor, F_GETFD), -1) << "a refused descriptor stays open";
    }
  }
  // This also closes the descriptor under the file, so the list below holds only the pipe and the
  // datagram sockets.
  std::fclose(file);
  for (int const descriptor : {pipe[0], pipe[1], datagrams[0], datagrams[1]}) ::close(descriptor);
}

TEST(Connection, SaysWhenThePeerHasGone) {
  Link link;
  // Dropping the far connection closes its end. The near one reports that by returning false and
  // raises nothing.
  link.there = nullptr;
  EXPECT_FALSE(link.here->dispatch());
}

}  // namespace
