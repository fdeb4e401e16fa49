// An interface number holds the type id in bits 63..58, the subtype in bits 57..56, and below them
// the parts, part 0 lowest. These numbers lie in shared memory and travel to peers: add forms, but
// change none.

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>

#include <tivor/IntfId.h>
#include <zav/reflection/Describe.h>

namespace Tivor {
namespace {

/// A run of bits in an interface number.
struct Bits {
  // The width must stay below 64, the size of the shifted type; the widest run here is 32.
  U64 limit() const { return (U64{1} << width) - 1; }
  U64 of(U64 number) const { return number >> shift & limit(); }
  U64 with(U64 number, U64 value) const {
    // A value too wide would spill into the run above. Part 4096 for a Vlan is refused, as 12 bits
    // end at 4095.
    if (value > limit())
      Zav::throwRangeException(Zav::format("%llu is above %llu", value, limit()));
    return (number & ~(limit() << shift)) | value << shift;
  }

  unsigned shift;
  unsigned width;
};

constexpr Bits typeIdBits{58, 6};
constexpr Bits subTypeBits{56, 2};

/// One way to write one kind of interface.
struct Form {
  // Counts the widths before the first 0, so used widths must come first: {16, 16, 0} gives 2.
  // With no 0 at all, the search ends past the array and gives 3.
  U8 parts() const { return static_cast<U8>(std::ranges::find(widths, 0U) - widths.begin()); }
  Bits part(U8 index) const {
    // Each part starts where the one before it ends: in {23, 32}, part 1 has shift 23 and width
    // 32. The widths of a form must add up to at most 56, or they would reach the subtype.
    return {std::accumulate(widths.begin(), widths.begin() + index, 0U), widths[index]};
  }

  /// The number of this form whose parts are all 0.
  U64 origin() const { return subTypeBits.with(typeIdBits.with(0, typeId), subType); }

  U8 typeId;
  U8 subType;
  std::string_view name;
  std::string_view shortName;
  std::array<unsigned, 3> widths;
  char separator = '/';
};

// Each pair of type id and subtype must be unique, as formOf takes the first match. Forms that
// share a name need different numbers of parts, which is all that tells Ethernet3/1 from
// Ethernet3/1/2 when a name is read.
constexpr std::array<Form, 8> forms{{
    {1, 0, "Ethernet", "Et", {32}},
    {1, 1, "Ethernet", "Et", {16, 16}},
    {1, 2, "Ethernet", "Et", {16, 16, 16}},
    {2, 0, "Port-Channel", "Po", {32}},
    {3, 0, "Vlan", "Vl", {12}},
    {4, 0, "Loopback", "Lo", {32}},
    {5, 0, "Tunnel", "Tu", {32}},
    {58, 0, "DynamicTunnel", "Dt", {23, 32}, '.'},
}};

Form const* formOf(U64 number) {
  auto const found = std::ranges::find_if(forms, [&](Form const& form) {
    return form.typeId == typeIdBits.of(number) && form.subType == subTypeBits.of(number);
  });
  return found == forms.end() ? nullptr : &*found;
}

// Writes the highest part first and meanwhile rebuilds the number from the parts it has written. A
// Vlan number with bit 12 set differs from its rebuilt copy, so it is written with # instead.
std::string nameOf(U64 number, std::string_view Form::*kind) {
  if (number == IntfId::emptyIntfId()) return {};
  if (Form const* const form = formOf(number)) {
    std::string name(form->*kind);
    U64 named = form->origin();
    for (U8 index = form->parts(); index-- != 0;) {
      U64 const part = form->part(index).of(number);
      named = form->part(index).with(named, part);
      name += std::to_string(part);
      if (index != 0) name += form->separator;
    }
    if (named == number) return name;  // else it has bits that the name would lose
  }
  return '#' + std::to_string(number);
}

/// Lenient about leading zeros; the caller holds the answer against its name.
std::optional<U64> numberOf(std::string_view name) {
  if (name.empty()) return IntfId::emptyIntfId();
  if (name.starts_with('#')) return Zav::wholeDecimal(name.substr(1));
  for (Form const& form : forms) {
    if (!name.starts_with(form.name)) continue;
    auto const pieces = Zav::split(name.substr(form.name.size()), form.separator);
    // Ethernet3/1 has two pieces, so it passes over the {32} form and is read by {16, 16}.
    if (pieces.size() != form.parts()) continue;

    U64 number = form.origin();
    // The leftmost piece is the highest part: in DynamicTunnel1.5, 1 goes to part 1 and 5 to part
    // 0.
    U8 index = form.parts();
    for (std::string_view const piece : pieces) {
      Bits const bits = form.part(--index);
      auto const part = Zav::wholeDecimal(piece);
      if (!part || *part > bits.limit()) return std::nullopt;
      number = bits.with(number, *part);
    }
    return number;
  }
  return std::nullopt;
}

IntfId withBits(IntfId intfId, Bits bits, U64 value) {
  intfId.intfIdIs(bits.with(intfId.intfId(), value));
  return intfId;
}

}  // namespace

IntfId::IntfId(std::string_view name) {
  auto const number = numberOf(name);
  // Each number is accepted under one spelling only. Ethernet01 is refused because its number is
  // named Ethernet1, and #4294967295 because that number's name is empty.
  if (!number || nameOf(*number, &Form::name) != name) Zav::throwNotA("an interface", name);
  intfId_ = *number;
}

Zav::String IntfId::stringValue() const { return nameOf(intfId_, &Form::name); }
// Short names are for output only: the constructor matches full names, so it refuses Et1.
Zav::String IntfId::shortName() const { return nameOf(intfId_, &Form::shortName); }

U8 GenericIntfId::typeId(IntfId intfId) { return static_cast<U8>(typeIdBits.of(intfId.intfId())); }
U8 GenericIntfId::subType(IntfId intfId) {
  return static_cast<U8>(subTypeBits.of(intfId.intfId()));
}

// Leaves the subtype and the parts as they are, so the result may match no form, or have its old
// bits read by other widths.
IntfId GenericIntfId::typeIdIs(IntfId intfId, U8 typeId) {
  return withBits(intfId, typeIdBits, typeId);
}

U8 GenericIntfId::parts(IntfId intfId) {
  Form const* const form = formOf(intfId.intfId());
  return form != nullptr ? form->parts() : 0;
}

U32 GenericIntfId::part(IntfId intfId, U8 index) {
  if (index >= parts(intfId)) return 0;
  // An index below parts() proves that formOf finds a form, so the pointer is not null. No part is
  // wider than 32 bits, so the cast loses nothing.
  return static_cast<U32>(formOf(intfId.intfId())->part(index).of(intfId.intfId()));
}

IntfId GenericIntfId::partIs(IntfId intfId, U8 index, U32 part) {
  if (index >= parts(intfId)) {
    Zav::throwNotA(Zav::format("an interface with a part %u", index), intfId.stringValue());
  }
  return withBits(intfId, formOf(intfId.intfId())->part(index), part);
}

U32 TunnelIntfId::port(IntfId intfId) {
  // Tunnel0 gives 0 as well, so 0 alone does not tell that the interface is of another kind.
  return GenericIntfId::typeId(intfId) == tunnelIntfIdType() ? GenericIntfId::part(intfId, 0) : 0;
}

IntfId TunnelIntfId::portToIntfId(U32 port) {
  // The type id must be set first: the empty interface matches no form, so partIs would refuse it.
  // Its 32 low bits are all ones, and part 0 of a tunnel replaces exactly those. Port 7 thus gives
  // 5 << 58 | 7, which is Tunnel7.
  return GenericIntfId::partIs(GenericIntfId::typeIdIs(IntfId(), tunnelIntfIdType()), 0, port);
}

}  // namespace Tivor

ZAV_DEFINE(Tivor::IntfId);
ZAV_DEFINE(Tivor::GenericIntfId);

[[gnu::constructor]] static void registerIntfId() {
  Zav::registerTypes<Tivor::IntfId, Tivor::GenericIntfId>();
}
