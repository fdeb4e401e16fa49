#pragma once

// When a reader that follows a writer looks at its table next: at once, by the clock, or when the
// writer rings; and how much it may read when it does. See docs/shm.md for why no change waits
// long and none is missed.

#include <zav/core/Types.h>

namespace Vessra {

/// One reader's rhythm. A reader that has just heard of changes is likely to hear of more soon,
/// and asking the writer to ring for each would cost the writer a system call that wakes every
/// sleeping reader; so it looks again soon by the clock, ever less often while nothing comes, and
/// asks to be rung only after a quiet spell. A reader that is behind catches up at full speed
/// whenever it gains on the writer, however little; one that the writer outruns, in a burst
/// faster than it can read, reads a little now and then and leaves the writer its processor,
/// until a poll finds that the writer has slowed below the reader's speed.
class Cadence {
 public:
  // Nanoseconds, on the monotonic clock.
  static constexpr U64 firstLook = 50'000;      ///< after a look that heard of changes
  static constexpr U64 lastLook = 200'000;      ///< the longest quiet gap before the reader sleeps
  static constexpr U64 outrunLook = 1'000'000;  ///< between the small polls of an outrun reader

  static constexpr U32 budget = 256;       ///< keys that a poll reports
  static constexpr U32 outrunBudget = 32;  ///< the same, while the writer outruns the reader

  enum class Next : U8 {
    now,    ///< poll again at the next dispatch
    look,   ///< poll at `at`
    sleep,  ///< ask the writer to ring
  };
  struct Step {
    Next next;
    U64 at = 0;
  };

  /// What follows a poll that ended at `ended` and reported `told` keys, while the writer made
  /// `came` changes. `more`: it had more to report than it could. `changed`: the table changed
  /// since the previous poll ended, so that this one heard of something.
  Step after(U64 ended, U32 told, U64 came, bool more, bool changed);

  /// What the next poll may report.
  U32 pollBudget() const { return outrun_ ? outrunBudget : budget; }

 private:
  U64 gap_ = firstLook;
  bool outrun_ = false;
};

}  // namespace Vessra
