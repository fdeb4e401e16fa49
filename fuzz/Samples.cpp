#include "Samples.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <bravik/Size.h>
#include <brel/Dump.h>
#include <zav/entity/Entity.h>
#include <zav/entity/StreamModel.h>
#include <zavpondo/Binding.h>

namespace Fuzz {

using Zav::AttrFlags;
using Zav::ZavAttr;
using Zav::ZavType;

namespace {

/// Texts of values that a built sample would not reach: numbers that fill more than a byte, and
/// the usual forms of the network types.
std::map<std::string_view, std::string_view> const sampleTexts{
    {"bool", "True"},
    {"U8", "7"},
    {"U16", "300"},
    {"U32", "70000"},
    {"U64", "5000000000"},
    {"float", "1.5"},
    {"Zav::String", "'sample'"},
    {"Zav::Name", "'sample'"},
    {"Tivor::EthAddr", "00:1c:73:00:00:01"},
    {"Tivor::IntfId", "Ethernet1"},
    {"Tivor::Ip6Addr", "2001:db8::1"},
    {"Tivor::IpGenAddr", "10.0.0.1"},
    {"Tivor::IpGenPrefix", "10.0.0.0/24"},
    {"Tivor::MplsLabelOperation", "push 16 17"},
};

/// A sample of each of the type's parameters, or nothing when one has none.
std::optional<Zav::GenericIf::Arguments> sampleArguments(Zav::Parameter const* parameter) {
  Zav::GenericIf::Arguments arguments;
  for (; parameter != nullptr && parameter->name != nullptr; ++parameter) {
    ZavType const* const type = Zav::typeNode(parameter->type);
    Handle const sample = type != nullptr ? sampleOf(*type) : nullptr;
    if (!sample) return std::nullopt;
    arguments.push_back(sample);
  }
  return arguments;
}

bool isStreamed(ZavAttr const& attr) {
  return attr.flags == AttrFlags::streamedScalar || attr.flags == AttrFlags::streamedCounter ||
         attr.flags == AttrFlags::streamedMembers || attr.flags == AttrFlags::ownedEntities;
}

/// A change that the entity refuses leaves the attribute as it was, which serves as well.
template <typename Change>
void attempt(Change const& change) {
  try {
    change();
  } catch (Bravik::Exception const&) {
  }
}

void fill(Handle const& entity, int depth) {
  ZavType const& type = *entity->type();
  for (ZavAttr const& attr : type.attributes()) {
    if (!isStreamed(attr)) continue;
    if (attr.flags == AttrFlags::ownedEntities) {
      Handle const name = sampleOf(*attr.keyType);
      Handle child;
      attempt([&] {
        entity->set(attr.name, name, nullptr);
        child = entity->get(attr.name, name);
      });
      if (child && depth < 3) fill(child, depth + 1);
    } else if (attr.keyType == nullptr) {
      attempt([&] { entity->set(attr.name, sampleOf(*attr.type)); });
    } else if (attr.keyAttrName != nullptr) {
      attempt([&] { entity->set(attr.name, {}, sampleOf(*attr.type)); });
    } else {
      for (Handle const& key : {defaultOf(*attr.keyType), sampleOf(*attr.keyType)}) {
        attempt([&] { entity->set(attr.name, key, sampleOf(*attr.type)); });
      }
    }
  }
}

bool hasRecordForm(ZavType const& type) { return type.attribute("deserialize") != nullptr; }

}  // namespace

void expect(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "Finding: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::optional<Input> splitInput(U8 const* data, std::size_t size) {
  auto const* const end = data + size;
  auto const* const lineEnd = std::find(data, end, U8{'\n'});
  if (lineEnd == end) return std::nullopt;
  return Input{{reinterpret_cast<char const*>(data), static_cast<std::size_t>(lineEnd - data)},
               {lineEnd + 1, end}};
}

Handle defaultOf(ZavType const& type) {
  return type.FromVoidPointer != nullptr ? type.genericIf() : nullptr;
}

Handle sampleOf(ZavType const& type) {
  if (auto const text = sampleTexts.find(type.name); text != sampleTexts.end()) {
    return type.parse(std::string(text->second));
  }
  if (type.flags == Zav::TypeFlags::enumeration && type.attrCount != 0) {
    return type.parse(type.attributes().back().name);
  }
  if (type.genericIfFromCtorArgs != nullptr && !isEntity(type) &&
      type.constructorArguments->name != nullptr) {
    if (auto const arguments = sampleArguments(type.constructorArguments)) {
      try {
        return type.construct(*arguments);
      } catch (Bravik::Exception const&) {  // samples that do not go together
      }
    }
  }
  return defaultOf(type);
}

Handle sampleRow(ZavType const& type) {
  Handle const row = sampleOf(type);
  for (ZavAttr const& attr : type.attributes()) {
    if (attr.flags != AttrFlags::array) continue;
    for (char const* const slot : {"0", "1"}) {
      attempt([&] { row->set(attr.name, attr.keyType->parse(slot), sampleOf(*attr.type)); });
    }
  }
  return row;
}

bool isEntity(ZavType const& type) {
  return (static_cast<U32>(type.flags) & static_cast<U32>(Zav::TypeFlags::entity)) ==
         static_cast<U32>(Zav::TypeFlags::entity);
}

std::vector<ZavType const*> const& streamedEntityTypes() {
  static auto const* const types = [] {
    auto* const found = new std::vector<ZavType const*>;
    std::set<std::string_view> levels;  // where each type's streaming starts
    for (ZavType const* const type : Zav::typeNodes()) {
      if (type->flags != Zav::TypeFlags::streamedEntity || type->newEntityForDir == nullptr)
        continue;
      // Its adapter's level is the nearest that a peer can make.
      ZavType const* level = type;
      while (level != nullptr && level->newEntityForAttrLog == nullptr) level = level->base;
      if (level != nullptr && levels.insert(level->name).second) found->push_back(type);
    }
    return found;
  }();
  return *types;
}

void fillWithSamples(Zav::Ptr<Zav::Entity> const& entity) { fill(Zav::wrap(entity), 0); }

Zav::Ptr<Zav::Entity> sampleEntity(ZavType const& type) {
  Zav::Ptr<Zav::Entity> const entity = type.newEntityForDir(Zav::Name(type.name), nullptr);
  fillWithSamples(entity);
  return entity;
}

std::vector<SharedCollection> const& sharedCollections() {
  static auto const* const collections = [] {
    auto* const found = new std::vector<SharedCollection>;
    for (ZavType const* const type : Zav::typeNodes()) {
      if (!isEntity(*type) || type->newEntityForDir == nullptr) continue;
      Zav::Ptr<Zav::Entity> const entity = type->newEntityForDir(Zav::Name("rows"), nullptr);
      for (ZavPondo::CollectionBinding const* binding : ZavPondo::CollectionBinding::of(*entity)) {
        Pondo::Format const& format = binding->tableFormat();
        if (std::ranges::any_of(*found, [&](auto const& each) { return each.format == format; }))
          continue;
        found->push_back({type,
                          binding->name(),
                          format,
                          Zav::typeNode(format.rowType),
                          type->attribute(binding->name())->keyType});
      }
    }
    return found;
  }();
  return *collections;
}

SharedCollection const* sharedCollectionOf(std::string_view rowType) {
  auto const& all = sharedCollections();
  auto const found = std::ranges::find(all, rowType, [](auto const& each) {
    return std::string_view(each.format.rowType);
  });
  return found == all.end() ? nullptr : &*found;
}

std::vector<U8> recordOf(Zav::GenericIf const& value) {
  ZavType const& type = *value.type();
  if (!hasRecordForm(type)) {
    auto const* const image = static_cast<U8 const*>(value.voidPtrIs(&type));
    return {image, image + type.size()};
  }
  auto& entry = const_cast<Zav::GenericIf&>(value);
  std::vector<U8> record(Zav::unwrap<U32>(entry.call("serializeLen")));
  entry.call("serialize", {Zav::wrap<Zav::VoidPtr>(record.data())});
  return record;
}

Handle fromRecord(ZavType const& type, std::span<U8 const> record) {
  if (!hasRecordForm(type)) {
    if (record.size() != type.size()) return nullptr;
    // Where the table's copy would lie: aligned, and nothing beyond it.
    auto const image = std::make_unique<std::max_align_t[]>(
        (record.size() + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memcpy(image.get(), record.data(), record.size());
    return type.genericIf(image.get());
  }
  Handle const entry = defaultOf(type);
  Zav::GenericIf::Arguments const arguments{Zav::wrap<Zav::VoidPtrConst>(record.data()),
                                            Zav::wrap(static_cast<U32>(record.size()))};
  U32 const size = Zav::unwrap<U32>(entry->call("deserializeLen", arguments));
  try {
    entry->call("deserialize", arguments);
  } catch (Bravik::InvalidSizeException const&) {
    expect(size == 0, "deserialize refuses a record that deserializeLen accepts");
    return nullptr;
  }
  expect(size == type.size(), "deserializeLen accepts a record and answers no size");
  return entry;
}

void useInEveryWay(Handle const& value) {
  ZavType const& type = *value->type();
  auto const use = [](auto const& action) {
    try {
      action();
    } catch (Bravik::Exception const&) {
    }
  };
  use([&] { value->strRep(); });
  use([&] { value->hash(); });
  for (auto const code :
       {Zav::AttributeOp::isDefault, Zav::AttributeOp::equals, Zav::AttributeOp::less}) {
    use([&] { value->evaluate(code, value); });
  }
  std::ostringstream dump;
  for (ZavAttr const& attr : type.attributes()) {
    if (attr.flags == AttrFlags::enumerator) continue;
    if (attr.arguments != nullptr) {
      if (attr.arguments->name == nullptr) {
        use([&] { value->call(attr.name); });
      } else if (std::string_view(attr.name) == "dumpState") {
        use([&] {
          value->call("dumpState", {Zav::wrap(Brel::dumpContextFactory(dump)), Zav::wrap(U32{0})});
        });
      }
    } else if (attr.keyType != nullptr) {
      use([&] { value->count(attr.name); });
      use([&] {
        for (auto member = value->iterator(attr.name); member; ++member) {
          member.key()->strRep();
          member.value()->strRep();
        }
      });
    } else {
      use([&] { value->get(attr.name)->strRep(); });
    }
  }
}

}  // namespace Fuzz
