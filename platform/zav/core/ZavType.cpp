#include <algorithm>
#include <string>
#include <unordered_map>

#include <zav/core/Exception.h>
#include <zav/core/ZavType.h>

namespace Zav {
namespace {

struct Registry {
  std::vector<ZavType const*> inOrder;
  std::unordered_map<std::string_view, ZavType const*> byName;
};

// Made on first use and never destroyed, so it serves static constructors and destructors too.
Registry& registry() {
  static auto* const instance = new Registry;
  return *instance;
}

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
  auto const [entry, isNew] = registry().byName.emplace(type->name, type);
  if (isNew) {
    registry().inOrder.push_back(type);
  } else if (entry->second != type) {
    throw InternalException(std::string("Another type is registered as ") + type->name);
  }
}

ZavType const* typeNode(std::string_view fullName) {
  auto const found = registry().byName.find(fullName);
  return found == registry().byName.end() ? nullptr : found->second;
}

std::vector<ZavType const*> typeNodes() { return registry().inOrder; }

}  // namespace Zav
