#include <algorithm>

#include <vessra/Cadence.h>

namespace Vessra {

// A reader with more to report compares what it read with what the writer wrote meanwhile. A
// writer that stopped, or that writes far slower than the reader reads (a table that a reader
// mounts into while it trickles, the tail after a burst), is caught up with at once. One that
// writes slower than the reader reads, but not by much, is caught up with at half the reader's
// speed. One that writes faster would outrun a reader at any speed: such a reader is lapped and
// compares the whole table once the burst is over, so until then it reads a little a millisecond
// and its processor, the lines that it would read and the writer's processor stay the writer's.
Cadence::Step Cadence::after(U64 began, U64 ended, U32 told, U64 came, bool more, bool changed) {
  if (more) {
    outrun_ = came >= std::max<U64>(told, 1);
    gap_ = firstLook;
    if (outrun_) return {Next::look, ended + outrunLook};
    if (came * 4 <= told) return {Next::now};
    return {Next::look, ended + std::max(firstLook, ended - began)};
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
