#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <vessra/Cadence.h>

namespace {

using Vessra::Cadence;

constexpr U64 us = 1'000;
constexpr U64 ms = 1'000'000;
constexpr U64 s = 1'000'000'000;

/// A poll as the manager reports it to the cadence.
struct Poll {
  U64 took;
  U32 told;
  U64 came;
  bool more;
  bool changed;
};

/// What a poll that had more to report than its budget looked like: `told` keys in `took`, while
/// the writer made `came` changes.
Poll behind(U64 took, U32 told, U64 came) { return {took, told, came, true, true}; }

// Each history's polls follow one another, each at the time that the one before asked for; what
// counts is the cadence's answer to the last.
TEST(Cadence, AnswersEachHistoryOfPollsWithItsNextLook) {
  struct Case {
    char const* what;
    std::vector<Poll> polls;
    Cadence::Next next;
    U64 after;   // when it is a look: how long after the last poll ended
    U32 budget;  // of the poll that follows
  };
  using enum Cadence::Next;
  Poll const heard{10 * us, 3, 0, false, true};
  Poll const quiet{2 * us, 0, 0, false, false};
  Poll const outrun = behind(40 * us, 256, 400);
  std::vector<Case> const cases{
      {"a look that heard of changes", {heard}, look, 50 * us, 256},
      {"a quiet look after it", {heard, quiet}, look, 100 * us, 256},
      {"the last quiet look", {heard, quiet, quiet}, look, 200 * us, 256},
      {"quiet after the last look", {heard, quiet, quiet, quiet}, sleep, 0, 256},
      {"a change after quiet looks", {heard, quiet, quiet, heard}, look, 50 * us, 256},
      {"a writer that stopped", {behind(2 * ms, 256, 0)}, now, 0, 256},
      {"a writer at a tenth of the reader's speed", {behind(2 * ms, 256, 25)}, now, 0, 256},
      {"a writer at 60% of the reader's speed", {behind(5 * ms, 256, 154)}, now, 0, 256},
      {"a writer at 90% of the reader's speed", {behind(5 * ms, 256, 230)}, now, 0, 256},
      {"a writer as fast as the reader", {behind(5 * ms, 256, 256)}, look, 1 * ms, 32},
      {"a writer in a burst", {outrun}, look, 1 * ms, 32},
      {"still outrun", {outrun, behind(30 * us, 32, 64)}, look, 1 * ms, 32},
      {"the burst ended", {outrun, behind(30 * us, 32, 0)}, now, 0, 256},
      {"the burst slowed below the reader", {outrun, behind(300 * us, 32, 20)}, now, 0, 256},
      {"outrun, then caught up", {outrun, heard}, look, 50 * us, 256},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Cadence cadence;
    Cadence::Step step{now};
    U64 began = 0;
    U64 ended = 0;
    for (Poll const& poll : each.polls) {
      ended = began + poll.took;
      step = cadence.after(ended, poll.told, poll.came, poll.more, poll.changed);
      began = step.next == look ? step.at : ended + us;
    }
    EXPECT_EQ(step.next, each.next);
    if (each.next == look) {
      EXPECT_EQ(step.at - ended, each.after);
    }
    EXPECT_EQ(cadence.pollBudget(), each.budget);
  }
}

/// A reader that follows a writer through the ring, on a clock of its own, polling when its
/// cadence says: its listener takes `perKey` nanoseconds a key, the writer makes a change every
/// `perChange` (never, when 0), and the reader starts `behind` changes behind.
class Race {
 public:
  Race(U64 perKey, U64 perChange, U64 behind)
      : perKey_(perKey), perChange_(perChange), behind_(behind) {}

  /// Polls once, when the cadence asked; false when the reader sleeps and no change will come.
  bool poll() {
    U64 const began = next_;
    U32 const budget = cadence_.pollBudget();
    U32 told = 0;
    while (told != budget && read_ + told < written(began + told * perKey_)) ++told;
    U64 const ended = began + told * perKey_ + pollCost;
    read_ += told;
    bool const more = told == budget && written(ended) > read_;
    Cadence::Step const step =
        cadence_.after(ended, told, written(ended) - written(began), more, written(ended) != seen_);
    seen_ = written(ended);
    busy_ += ended - began;
    last_ = ended;
    caughtUp_ = !more;
    if (step.next == Cadence::Next::look) {
      next_ = step.at;
    } else if (step.next == Cadence::Next::now || written(ended) != read_) {
      next_ = ended;
    } else if (perChange_ == 0) {
      return false;
    } else {
      next_ = (read_ - behind_ + 1) * perChange_;  // the doorbell
    }
    return true;
  }

  /// When the first poll ends that finds the reader caught up, within `limit` of the clock.
  std::optional<U64> catchUp(U64 limit) {
    while (last_ < limit) {
      if (!poll() || caughtUp_) return last_;
    }
    return std::nullopt;
  }

  /// Whether every poll until `until` finds the reader caught up.
  bool keepsUp(U64 until) {
    while (last_ < until) {
      if (!poll()) return true;
      if (!caughtUp_) return false;
    }
    return true;
  }

  U64 clock() const { return last_; }
  U64 busy() const { return busy_; }  // in polls, of the reader's processor

 private:
  static constexpr U64 pollCost = 2 * us;  // besides the keys: the system calls of a dispatch

  U64 written(U64 at) const { return behind_ + (perChange_ == 0 ? 0 : at / perChange_); }

  U64 perKey_;
  U64 perChange_;
  U64 behind_;
  Cadence cadence_;
  U64 next_ = 0;
  U64 last_ = 0;
  U64 read_ = 0;
  U64 seen_ = 0;
  U64 busy_ = 0;
  bool caughtUp_ = false;
};

// A reader that hears more than the writer writes catches up in about the time its backlog takes
// at the difference of the two speeds, whatever share of its speed the writer keeps, and then
// keeps up.
TEST(Cadence, AReaderFasterThanItsWriterCatchesUpAtTheDifferenceOfTheirSpeeds) {
  struct Case {
    char const* what;
    U64 perKey;
    U64 perChange;
    U64 behind;
  };
  std::vector<Case> const cases{
      {"a listener of 20 us after a burst, the writer at 44%", 20 * us, s / 22'000, 20'000},
      {"the writer at 52%", 20 * us, s / 26'000, 20'000},
      {"the writer at 60%", 20 * us, s / 30'000, 20'000},
      {"the writer at 80%", 20 * us, s / 40'000, 20'000},
      {"the writer at 90%", 20 * us, s / 45'000, 20'000},
      {"a quick listener, the writer at 200,000 a second", 1 * us, s / 200'000, 100'000},
      {"a quick listener, the writer at 1,000 a second", 1 * us, ms, 100'000},
      {"a writer that stopped", 1 * us, 0, 100'000},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    double const hears = 1e9 / static_cast<double>(each.perKey);
    double const writes = each.perChange == 0 ? 0 : 1e9 / static_cast<double>(each.perChange);
    auto const expected =
        static_cast<U64>(static_cast<double>(each.behind) / (hears - writes) * 1e9);
    Race race(each.perKey, each.perChange, each.behind);
    std::optional<U64> const caughtUp = race.catchUp(20 * s);
    if (!caughtUp) {
      ADD_FAILURE() << "still behind after 20 s";
      continue;
    }
    EXPECT_LE(*caughtUp, expected + expected / 5 + 10 * ms);
    EXPECT_TRUE(race.keepsUp(*caughtUp + s));
  }
}

// A writer in a burst faster than the reader can hear would outrun it at any speed: the reader
// then reads a little now and then, and leaves the writer its processor.
TEST(Cadence, AReaderThatTheWriterOutrunsLeavesTheWriterItsProcessor) {
  for (U64 const perChange : {U64{500}, U64{1'000}}) {
    SCOPED_TRACE(perChange);
    Race race(1 * us, perChange, 0);
    while (race.clock() < s) ASSERT_TRUE(race.poll());
    EXPECT_LE(static_cast<double>(race.busy()) / static_cast<double>(race.clock()), 0.05);
  }
}

}  // namespace
