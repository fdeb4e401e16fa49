#include <sirrel/Counters.h>
#include <zav/core/Forks.h>

namespace Sirrel {

U64* Writer::counter(std::string_view name) {
  std::lock_guard const lock(mutex_);
  auto found = byName_.find(name);
  if (found == byName_.end()) {
    found = byName_.emplace(std::string(name), &counters_.emplace_back(0)).first;
  }
  return found->second;
}

std::mutex& Writer::lock() { return writer().mutex_; }

Writer& writer() {
  static auto* const instance = [] {
    auto* const made = new Writer;
    Zav::holdAcrossForks<std::mutex, Writer::lock>();
    return made;
  }();
  return *instance;
}

namespace {

// Made as the library loads, so that its lock is held across every fork.
[[maybe_unused]] Writer const& writerAtLoad = writer();

}  // namespace

}  // namespace Sirrel
