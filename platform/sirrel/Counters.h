#pragma once

// Named 64-bit counters of operations, which a process keeps for as long as it runs.

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <zav/core/Types.h>

namespace Sirrel {

/// The process's counters by name. A name asked for twice gives the same counter, so every table
/// of a process counts its writes in one "entryIs". Any thread may ask for a counter.
class Writer {
 public:
  Writer() = default;
  Writer(Writer const&) = delete;
  Writer& operator=(Writer const&) = delete;

  /// The address stays valid for the life of the process.
  U64* counter(std::string_view name);

 private:
  friend Writer& writer();
  static std::mutex& lock();

  std::mutex mutex_;
  std::map<std::string, U64*, std::less<>> byName_;
  std::deque<U64> counters_;
};

/// Made on first use and never destroyed.
Writer& writer();

/// Adds one to a counter without a lock, at the cost of a plain add. Threads that add to one
/// counter at once may lose each other's additions, so its count is then approximate; a counter
/// that one thread adds to stays exact. Where a 64-bit relaxed load and store are plain moves, as
/// on x86-64, they say so to the compiler and to ThreadSanitizer; on 32-bit x86 they would go
/// through the x87 unit at ten times the cost, so there it is the plain add itself.
inline void increment(U64& counter) {
  if constexpr (sizeof(void*) >= sizeof(U64) &&
                std::atomic_ref<U64>::required_alignment == alignof(U64)) {
    std::atomic_ref<U64> const shared(counter);
    shared.store(shared.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  } else {
    ++counter;
  }
}

}  // namespace Sirrel
