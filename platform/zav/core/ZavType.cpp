#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <zav/core/Exception.h>
#include <zav/core/Forks.h>
#include <zav/core/ZavType.h>

namespace Zav {
namespace {

// Types register while libraries load, which another thread may do while this one looks a type up.
struct Registry {
  std::shared_mutex mutex;
  std::vector<ZavType const*> inOrder;
  std::unordered_map<std::string_view, ZavType const*> byName;
};

// Made on first use and never destroyed, so it serves static constructors and destructors too.
Registry& registry();
std::shared_mutex& registryLock() { return registry().mutex; }

Registry& registry() {
  static auto* const instance = [] {
    auto* const made = new Registry;
    holdAcrossForks<std::shared_mutex, registryLock>();
    return made;
  }();
  return *instance;
}

// Made as the library loads, if no type has registered before, so that forks hold its lock.
[[maybe_unused]] Registry const& registryAtLoad = registry();

}  // namespace

ZavAttr const* ZavType::attribute(std::string_view attrName) const {
  auto const all = attributes();
  auto const found = std::ranges::find(all, attrName, &ZavAttr::name);
  return found == all.end() ? nullptr : &*found;
}

std::string_view ZavType::unqualifiedName() const {
  std::string_view const full = name;
  auto const colon = full.rfind(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

void typeNodeIs(ZavType const* type) {
  Registry& all = registry();
  std::unique_lock const lock(all.mutex);
  auto const [entry, isNew] = all.byName.emplace(type->name, type);
  if (isNew) {
    all.inOrder.push_back(type);
  } else if (entry->second != type) {
    throw InternalException(std::string("Another type is registered as ") + type->name);
  }
}

ZavType const* typeNode(std::string_view fullName) {
  Registry& all = registry();
  std::shared_lock const lock(all.mutex);
  auto const found = all.byName.find(fullName);
  return found == all.byName.end() ? nullptr : found->second;
}

std::vector<ZavType const*> typeNodes() {
  Registry& all = registry();
  std::shared_lock const lock(all.mutex);
  return all.inOrder;
}

}  // namespace Zav
