#include <algorithm>

#include <vessra/Cadence.h>

namespace Vessra {

// A reader with more to report compares what it read with what the writer wrote meanwhile. One
// that read more gains on the writer, by the difference, and goes on at once: any rest would take
// from that difference, and a rest as long as the poll takes all of it once the writer writes half
// as fast as the reader reads, so that a reader with a listener that does real work would fall a
// lap of the table behind a writer that it could follow. One that read no more than the writer
// wrote would be outrun at any speed: such a reader is lapped and compares the whole table once the
// burst is over, so until then it reads a little a millisecond and its processor, the lines that
// it would read and the writer's processor stay the writer's. A little read is compared the same
// way, so that a reader goes on at once in the poll after the writer slows below its speed.
Cadence::Step Cadence::after(U64 ended, U32 told, U64 came, bool more, bool changed) {
  if (more) {
    outrun_ = came >= std::max<U64>(told, 1);
    gap_ = firstLook;
    if (outrun_) return {Next::look, ended + outrunLook};
    return {Next::now};
  }
  outrun_ = false;
  if (changed) {
    gap_ = firstLook;
    return {Next::look, ended + gap_};
  }
  // A quiet look: the gaps double up to the last, after which the reader waits for the doorbell.
  if (gap_ >= lastLook) return {Next::sleep};
  gap_ = std::min(gap_ * 2, lastLook);
  return {Next::look, ended + gap_};
}

}  // namespace Vessra
