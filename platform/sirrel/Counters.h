#pragma once

// Named 64-bit counters of operations, which a process keeps for as long as it runs.

#include <deque>
#include <map>
#include <string>
#include <string_view>

#include <zav/core/Types.h>

namespace Sirrel {

/// The process's counters by name. A name asked for twice gives the same counter, so every table
/// of a process counts its writes in one "entryIs". Counters are plain numbers: their users add
/// to them from one thread at a time.
class Writer {
 public:
  Writer() = default;
  Writer(Writer const&) = delete;
  Writer& operator=(Writer const&) = delete;

  /// The address stays valid for the life of the process.
  U64* counter(std::string_view name);

 private:
  std::map<std::string, U64*, std::less<>> byName_;
  std::deque<U64> counters_;
};

/// Made on first use and never destroyed.
Writer& writer();

}  // namespace Sirrel
