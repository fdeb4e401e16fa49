// What must hold for every registered type, so that a new one is tested by being registered.

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <zav/reflection/Wrap.h>

#include "support/Checks.h"

namespace {

using namespace Testing;
using Zav::AttributeOp;
using Zav::ZavType;

// All bits of the entity mask must be set and further bits do not matter, so a type that carries
// other flags as well still counts as an entity.
bool isEntity(ZavType const& type) {
  return (static_cast<U32>(type.flags) & static_cast<U32>(Zav::TypeFlags::entity)) ==
         static_cast<U32>(Zav::TypeFlags::entity);
}

/// A default value of each type that is built from arguments, which excludes built-ins.
std::vector<Zav::Ptr<Zav::GenericIf>> defaultValues() {
  std::vector<Zav::Ptr<Zav::GenericIf>> values;
  for (ZavType const* const type : Zav::typeNodes()) {
    // Entities are left out here even where they have the hook; the tests named OfEntity walk
    // typeNodes() for them.
    if (type->genericIfFromCtorArgs != nullptr && !isEntity(*type)) {
      values.push_back(type->genericIf());
    }
  }
  return values;
}

/// A default for each parameter, found by the name of its type.
Zav::GenericIf::Arguments defaultsFor(Zav::Parameter const* parameter) {
  Zav::GenericIf::Arguments arguments;
  // The list ends at an entry with a null name, so an empty list gives no arguments. The pointer
  // itself must not be null, which the caller checks first.
  for (; parameter->name != nullptr; ++parameter) {
    ZavType const* const type = Zav::typeNode(parameter->type);
    // An unregistered parameter type throws, and the EXPECT_NO_THROW around the call turns that
    // into a failure.
    if (type == nullptr) throw std::invalid_argument(parameter->type);
    arguments.push_back(type->genericIf());
  }
  return arguments;
}

TEST(EveryType, ReadsBackFromItsStringFormOrSaysWhyNot) {
  for (auto const& value : defaultValues()) {
    ZavType const& type = *value->type();
    SCOPED_TRACE(type.name);
    EXPECT_TRUE(Zav::unwrap<bool>(value->evaluate(AttributeOp::isDefault)));
    if (type.genericIfIterator != nullptr) {
      EXPECT_EQ(
          errorOf<Zav::InternalException>([&] { type.parse(value->strRep()); }),
          "No String constructor for " + std::string(type.unqualifiedName()) + " - has collection");
    } else {
      EXPECT_EQ(type.parse(value->strRep())->strRep(), value->strRep());
      // Text left over after a complete value must be an error, so parse() has to consume its
      // whole input.
      EXPECT_THROW(type.parse(value->strRep() + "}"), Zav::RangeException);
    }
  }
}

TEST(EveryType, AnswersWithTheTypesThatItsDescriptorPromises) {
  for (auto const& value : defaultValues()) {
    ZavType const& type = *value->type();
    for (Zav::ZavAttr const& attr : type.attributes()) {
      SCOPED_TRACE(std::string(type.name) + "::" + attr.name);
      EXPECT_EQ(attr.owner, &type);
      EXPECT_EQ(Zav::typeNode(attr.type->name), attr.type);
      // A non-null argument list marks something to call; null marks an attribute to read with
      // get().
      if (attr.arguments != nullptr) {
        EXPECT_NO_THROW(defaultsFor(attr.arguments));
        // Called only when there is nothing to pass; otherwise the test stops at showing that
        // defaults exist for the parameters.
        if (attr.arguments->name == nullptr) {
          EXPECT_EQ(value->call(attr.name)->type(), attr.type);
        }
      } else {
        // A collection needs a key to be read, here the default of its key type; a single
        // attribute takes null.
        auto const key = attr.keyType != nullptr ? attr.keyType->genericIf() : nullptr;
        EXPECT_EQ(value->get(attr.name, key)->type(), attr.type);
      }
    }
    for (ZavType const* level = &type; level != nullptr; level = level->base) {
      EXPECT_NE(value->voidPtrIs(level), nullptr);
    }
  }
}

TEST(EveryType, IsBuiltFromTheArgumentsThatItsDescriptorLists) {
  for (auto const& value : defaultValues()) {
    ZavType const& type = *value->type();
    SCOPED_TRACE(type.name);
    Zav::GenericIf::Arguments arguments;
    // Each constructor argument shares its name with a readable attribute, so a value can be
    // rebuilt from what it reports about itself.
    for (auto const* each = type.constructorArguments; each->name != nullptr; ++each) {
      arguments.push_back(value->get(each->name));
      EXPECT_STREQ(arguments.back()->type()->name, each->type);
    }
    EXPECT_EQ(type.construct(arguments)->strRep(), value->strRep());
  }
}

TEST(EveryType, OfEntityIsMadeFromTheTextOfItsNameWhereItCanBeMadeAtAll) {
  for (ZavType const* const type : Zav::typeNodes()) {
    if (!isEntity(*type)) continue;
    SCOPED_TRACE(type->name);
    ASSERT_NE(type->FromStrRep, nullptr);
    bool const named = type->constructorArguments->name != nullptr;
    if (type->genericIfFromCtorArgs == nullptr) {
      EXPECT_THROW(type->parse("made"), Zav::OpNotSupportedException);
    } else if (named) {
      auto const made = type->parse("made");
      EXPECT_EQ(made->type(), type);
      EXPECT_EQ(Zav::unwrap<Zav::Name>(made->get("name")), "made");
    } else {
      EXPECT_EQ(type->parse("")->type(), type);
      EXPECT_THROW(type->parse("made"), Zav::OpNotSupportedException);
    }
  }
}

TEST(EveryType, OfEntityAnnouncesChildrenOnlyWhereItsCollectionMakesThem) {
  for (ZavType const* const type : Zav::typeNodes()) {
    if (!isEntity(*type)) continue;
    SCOPED_TRACE(type->name);
    // Compared as two booleans, so the named type must have the hook and every other entity type
    // must lack it.
    EXPECT_EQ(type->childAttrLogIs != nullptr,
              std::string_view(type->name) == "Tunnel::Decap::ConfigInput");
  }
}

// Walks the ELF section headers of the file and returns the bytes of the first section with the
// wanted name, or an empty string if none has it. ElfW picks the layout of the running process, so
// the file must be of the same word size.
std::string sectionOf(char const* path, std::string_view wanted) {
  std::ifstream file(path, std::ios::binary);
  auto const read = [&](std::size_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    file.seekg(static_cast<std::streamoff>(offset)).read(bytes.data(), std::ssize(bytes));
    return bytes;
  };
  ElfW(Ehdr) header;
  std::memcpy(&header, read(0, sizeof header).data(), sizeof header);
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  std::size_t const tableSize = sections.size() * sizeof sections[0];
  std::memcpy(sections.data(), read(header.e_shoff, tableSize).data(), tableSize);

  auto const contents = [&](ElfW(Shdr) const& section) {
    return read(section.sh_offset, section.sh_size);
  };
  std::string const names = contents(sections[header.e_shstrndx]);
  for (auto const& section : sections) {
    if (&names[section.sh_name] == wanted) return contents(section);
  }
  return {};
}

TEST(EveryType, OfTheModelHasItsNameInTheTypeSection) {
  // A multiset, so that a name registered twice must stand twice in the section.
  std::multiset<std::string_view> registered;
  char const* library = nullptr;
  for (ZavType const* const type : Zav::typeNodes()) {
    Dl_info origin{};
    // The address of the name string tells which loaded library the type comes from.
    ASSERT_NE(dladdr(type->name, &origin), 0);
    if (std::string_view(origin.dli_fname).find("libtunnelmodel.so") == std::string_view::npos)
      continue;
    library = origin.dli_fname;
    registered.insert(type->name);
  }
  ASSERT_NE(library, nullptr);

  std::string const section = sectionOf(library, ".zav.type");
  ASSERT_TRUE(section.ends_with('\0'));
  // The final NUL is cut first, so that A, NUL, B, NUL splits into A and B with no empty name
  // after them.
  auto const names = Zav::split(std::string_view(section).substr(0, section.size() - 1), '\0');
  EXPECT_EQ(std::multiset(names.begin(), names.end()), registered);
}

}  // namespace
