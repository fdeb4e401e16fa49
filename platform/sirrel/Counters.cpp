#include <sirrel/Counters.h>

namespace Sirrel {

U64* Writer::counter(std::string_view name) {
  std::lock_guard const lock(mutex_);
  auto found = byName_.find(name);
  if (found == byName_.end()) {
    found = byName_.emplace(std::string(name), &counters_.emplace_back(0)).first;
  }
  return found->second;
}

Writer& writer() {
  static auto* const instance = new Writer;
  return *instance;
}

}  // namespace Sirrel
