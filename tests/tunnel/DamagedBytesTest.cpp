// Whatever lies in shared memory, an entry gives an answer or an error. A read past a record hits a
// guard page; other undefined behaviour shows under the sanitizers.

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <bravik/Size.h>
#include <tunnel/fib/TunnelFib.h>
#include <tunnel/table/TunnelTable.h>
#include <zav/reflection/Wrap.h>

#include "support/Checks.h"
#include "support/Pages.h"

namespace {

using namespace Testing;
using Handle = Zav::Ptr<Zav::GenericIf>;
using Zav::unwrap;
using Zav::wrap;

void damage(Bytes& bytes, std::mt19937& random) {
  for (auto hits = 1 + random() % 6; hits != 0; --hits) {
    // Small numbers make the flags, counts and families that are only just wrong.
    bytes[random() % bytes.size()] = static_cast<U8>(random() % 2 == 0 ? random() % 9 : random());
  }
}

void useInEveryWay(Handle const& value) {
  auto const attempt = [](auto const& action) {
    try {
      action();
    } catch (Bravik::Exception const&) {  // a clear error is as good as an answer
    }
  };
  std::ostringstream dump;
  EXPECT_FALSE(value->strRep().empty());
  attempt([&] { value->hash(); });
  attempt([&] { value->call("pondoString"); });
  attempt([&] { value->call("dumpState", {wrap(Brel::dumpContextFactory(dump)), wrap(U32{0})}); });
  for (auto const code :
       {Zav::AttributeOp::isDefault, Zav::AttributeOp::equals, Zav::AttributeOp::less}) {
    attempt([&] { value->evaluate(code, value); });
  }
}

/// The record of an entry with two slots in each array.
Bytes sampleRecord(Zav::ZavType const& type) {
  Handle const entry = type.genericIf();
  for (Zav::ZavAttr const& attr : type.attributes()) {
    if (attr.keyType != nullptr)
      entry->set(attr.name, attr.keyType->parse("1"), attr.type->genericIf());
  }
  Bytes record(unwrap<U32>(entry->call("serializeLen")));
  entry->call("serialize", {wrap<Zav::VoidPtr>(record.data())});
  return record;
}

/// Whether the record is accepted, on which both of the entry's operations must agree.
bool accepts(Handle const& entry, Bytes const& record) {
  static Pages pages(2 * Pages::pageSize);
  pages.forbid(Pages::pageSize, 2 * Pages::pageSize);
  U8* const start = pages.data() + Pages::pageSize - record.size();
  std::ranges::copy(record, start);

  Zav::GenericIf::Arguments const arguments{wrap<Zav::VoidPtrConst>(start),
                                            wrap(static_cast<U32>(record.size()))};
  U32 const size = unwrap<U32>(entry->call("deserializeLen", arguments));
  try {
    entry->call("deserialize", arguments);
    EXPECT_EQ(size, entry->type()->size());
  } catch (Bravik::InvalidSizeException const&) {
    EXPECT_EQ(size, 0U);
  }
  return size != 0;
}

TEST(DamagedBytes, InARecord) {
  std::mt19937 random(1);
  int typesWithRecords = 0;
  for (Zav::ZavType const* const type : Zav::typeNodes()) {
    if (type->attribute("deserialize") == nullptr) continue;
    SCOPED_TRACE(type->name);
    ++typesWithRecords;
    Handle const entry = type->genericIf();
    Bytes const record = sampleRecord(*type);
    EXPECT_TRUE(accepts(entry, record));
    for (auto end = record.begin(); end != record.end(); ++end) {
      EXPECT_FALSE(accepts(entry, Bytes(record.begin(), end))) << end - record.begin();
    }
    for (int round = 0; round != 300; ++round) {
      accepts(entry, with(record, [&](Bytes& bytes) { damage(bytes, random); }));
      useInEveryWay(entry);
    }
  }
  EXPECT_EQ(typesWithRecords, 12);
}

TEST(DamagedBytes, InARowThatIsCopiedAsItIs) {
  using namespace Tunnel::TunnelTable;
  using namespace Tunnel::TunnelFib;
  std::mt19937 random(1);
  auto const damageImageOf = [&]<typename Row>(Row const& row) {
    for (int round = 0; round != 300; ++round) {
      Bytes const image = with(imageOf(row), [&](Bytes& bytes) { damage(bytes, random); });
      useInEveryWay(Row::_zavType.genericIf(image.data()));
    }
  };
  damageImageOf(RsvpTunnelTableEntry());
  damageImageOf(FrrTunnelTableEntry());
  damageImageOf(NexthopGroupTunnelTableEntry());
  damageImageOf(EvpnVxlanTunnelEntry());
  damageImageOf(LabelStackEncap());
  damageImageOf(IpsecGreEncap());
}

}  // namespace
