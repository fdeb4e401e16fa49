#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zav/core/ZavType.h>

namespace Testing {

/// What peers and reflecting programs rely on in a descriptor, on one line: the base, the
/// constructor's arguments, the type flags, and each attribute as id, kind and name.
inline std::string outlineOf(Zav::ZavType const& type) {
  static std::map<U32, char> const kinds{
      {0x580002ff, 'a'},  // argument
      {0x380002ff, 's'},  // settable
      {0x300000ff, 'l'},  // alias
      {0x500000ff, 'r'},  // read-only
      {0x500800ff, 'c'},  // constant
      {0x501800ff, 'C'},  // constant function
      {0x101000ff, 'f'},  // function
      {0x101800ff, 'F'},  // static function
      {0x100000ff, 'h'},  // hash
      {0x508000ff, 'e'},  // enumerator
      {0x384106ff, 'A'},  // array
      {0x380102ff, 'S'},  // set
      {0xb80003ff, 'V'},  // entity scalar, streamed
      {0xb00003ff, 'K'},  // entity counter, streamed
      {0xb80002ff, 'v'},  // entity scalar
      {0xb80103ff, 'M'},  // in-process collection, streamed
      {0xb80102ff, 'm'},  // shared-memory collection
      {0x180002ff, 'n'},  // an entity's name
      {0x382002ff, 'p'},  // an entity's parent
      {0xb9210300, 'E'},  // entities that the owner makes and parents
      {0xb82102ff, 'R'},  // references to entities
      {0x102100ff, 'D'},  // an entity's children, by name
  };
  std::string text(type.base != nullptr ? type.base->unqualifiedName() : "");
  text += '(';
  for (auto const* each = type.constructorArguments; each->name != nullptr; ++each) {
    text += std::string(each == type.constructorArguments ? "" : " ") + each->name;
  }
  text += Zav::format(") %x", static_cast<U32>(type.flags));
  for (Zav::ZavAttr const& attr : type.attributes()) {
    text += Zav::format(" %d%c:%s", attr.id, kinds.at(static_cast<U32>(attr.flags)), attr.name);
  }
  return text;
}

/// The outline of `Zav::Entity`'s own attributes, with which every entity's begins.
inline std::string const entityOutline =
    " 130n:name 138p:parent 139h:parentAttrName 141h:fullName 143D:entity";

struct Outline {
  std::string name;
  std::string text;
};

/// The types are registered one after another, in this order, and have these outlines.
inline void expectRegistered(std::string const& prefix, std::vector<Outline> const& expected) {
  auto const all = Zav::typeNodes();
  auto next = std::ranges::find(all, Zav::typeNode(prefix + expected.front().name));
  for (auto const& [name, text] : expected) {
    ASSERT_NE(next, all.end()) << name;
    EXPECT_EQ((*next)->name, prefix + name);
    EXPECT_EQ(outlineOf(**next++), text) << name;
  }
}

}  // namespace Testing
