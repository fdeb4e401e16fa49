/*
 * Checks the packed numbers that stand for tunnels, their interfaces, encapsulations and hardware
 * entries. The tests build an identifier from its parts, or read it from text or bytes, and
 * compare its value, parts, texts, order and hash with expected results written out here.
 * Out-of-range input is checked by the text of the exception. The tests share no state, so their
 * order does not matter.
 */
#include <string>

#include <gtest/gtest.h>

#include <tunnel/basic/TunnelBasicTypes.h>
#include <tunnel/basic/TunnelIntfId.h>

#include "support/Samples.h"

namespace {

using namespace Testing;
using Tivor::DynamicTunnelIntfId;

// Bit 43 is the top one of the 44 bits that idOf takes beside the type. Set, it marks the tunnel
// as IPv6 for the types that support that.
constexpr U64 ipv6Flag = 1ULL << 43;

TEST(TunnelId, HoldsTypeFamilyAndIndex) {
  TunnelId const id = idOf(srTunnel, ipv6Flag + 26);
  // srTunnel is 7, so 7 << 44 gives 0x700000000000, the flag adds 0x080000000000 and the index
  // adds 0x1a.
  EXPECT_EQ(id.value(), 0x78000000001AULL);
  EXPECT_EQ(id.tunnelType(), srTunnel);
  EXPECT_EQ(id.tunnelIndex(), 26U);
  EXPECT_EQ(id.addressFamilyCliStr(), "IPv6");
  // The index is hexadecimal in this text, 26 as 1a, but decimal in the CLI text.
  EXPECT_EQ(id.toStrep(), "Table:srTunnel-Index:1a");
  EXPECT_EQ(id.toCliStrep(), "IS-IS SR tunnel index 26");
  EXPECT_EQ(valueToStrep(id), "131941395333146");
  EXPECT_EQ(id.hash(), referenceHash(hex("1a00000000780000")));
  // The type is cut to its low four bits: 19 is 0x13, which leaves 3, the number of ldpTunnel.
  EXPECT_EQ(idOf(19, 5), idOf(ldpTunnel, 5));
  EXPECT_FALSE(TunnelId().isValid());
  // The low 32 bits of 1ULL << 32 are zero, so a comparison cut to 32 bits would sort it below
  // 0xFFFFFFFF.
  expectAscending<TunnelId>({0, 0xFFFFFFFF, 1ULL << 32, TunnelId::maxValue()});
}

TEST(TunnelId, IsCheckedEverywhereButInItsOwnReader) {
  std::string const error =
      "TunnelId::value < TunnelId::minValue or > TunnelId::maxValue not allowed";
  EXPECT_EQ(errorOf([] { TunnelId(1ULL << 48); }), error);
  EXPECT_EQ(errorOf([] { Zav::strepToValue<TunnelId>("281474976710656"); }), error);
  EXPECT_EQ(errorOf([] { idOf(ldpTunnel, 1ULL << 44); }),
            "Invalid 'indexAndAf'value, value is above 2^44");

  // The bytes come most significant first and set bit 48, which this reader lets in. The type then
  // reads as 0x10, and the transport lookup is what refuses it.
  auto const unchecked = received<TunnelId>(hex("0001000000000000"));
  EXPECT_EQ(errorOf<Zav::InternalException>([&] { unchecked.tunnelTransportType(); }),
            "Unexpected tunnelType 10");
}

TEST(TunnelId, EachTypeHasItsTextTransportAndFamilies) {
  struct {
    char const *text, *transport, *plain, *flagged;
  } const types[] = {
      {"invalidTunnel", "unknownTunnel", "ipv4", "IPv6 not yet supported for 0"},
      {"BGP LU Push", "mplsTunnel", "ipv4", "IPv6 not yet supported for 1"},
      {"BGP LU", "mplsTunnel", "ipv4", "IPv6 not yet supported for 2"},
      {"LDP", "mplsTunnel", "ipv4", "IPv6 not yet supported for 3"},
      {"Nexthop", "unknownTunnel", "ipv4", "IPv6 not yet supported for 4"},
      {"Static MPLS", "mplsTunnel", "ipv4", "ipv6"},
      {"EVPN VXLAN", "unknownTunnel", "ipv4", "IPv6 not yet supported for 6"},
      {"IS-IS SR", "mplsTunnel", "ipv4", "ipv6"},
      {"SR-TE", "mplsTunnel", "noAddressFamily", "noAddressFamily"},
      {"Static Interface", "ipTunnel", "noAddressFamily", "noAddressFamily"},
      {"RSVP", "mplsTunnel", "ipv4", "IPv6 not yet supported for a"},
      {"Nexthop Group", "mplsTunnel", "ipv4", "ipv6"},
      {"TI-LFA", "mplsTunnel", "ipv4", "IPv6 not yet supported for c"},
      {"", "Unexpected tunnelType d", "ipv4", "IPv6 not yet supported for d"},
      {"", "Unexpected tunnelType e", "ipv4", "IPv6 not yet supported for e"},
      {"maxTunnelType", "unknownTunnel", "ipv4", "IPv6 not yet supported for f"},
  };
  // Turns an exception into its message, so one column can hold both answers and refusals.
  auto const outcome = [](TunnelId id, auto question) -> Zav::String {
    try {
      return stringValue((id.*question)());
    } catch (Zav::InternalException const& error) {
      return error.what();
    }
  };
  // A row's position is its type number, so rows must stay in numeric order. Types 13 and 14 have
  // no enumerator: their text is empty and their transport throws.
  U32 type = 0;
  for (auto const& [text, transport, plain, flagged] : types) {
    EXPECT_EQ(idOf(type, 1).typeCliStr(), text);
    EXPECT_EQ(TunnelId::tunnelTypeToCliStrep(TunnelType{type}, true), text);
    EXPECT_EQ(outcome(idOf(type, 1), &TunnelId::tunnelTransportType), transport);
    EXPECT_EQ(outcome(idOf(type, 1), &TunnelId::tunnelAf), plain);
    // The increment belongs in the last check, since the checks above still need this row's
    // number.
    EXPECT_EQ(outcome(idOf(type++, ipv6Flag), &TunnelId::tunnelAf), flagged);
  }
}

TEST(DynamicTunnelIntfId, AgreesWithItsNameAndLeadsBackToTheTunnel) {
  for (U64 const value :
       {0ULL, (1ULL << 23) - 1, 1ULL << 23, (3ULL << 44) + 5, TunnelId::maxValue()}) {
    // The value is split at bit 23: (1 << 23) - 1 becomes DynamicTunnel0.8388607, and 1 << 23
    // becomes DynamicTunnel1.0.
    Zav::String const name = Zav::format("DynamicTunnel%llu.%llu", value >> 23, value & 0x7FFFFF);
    IntfId const intfId = DynamicTunnelIntfId::tunnelIdToIntfId(value);
    EXPECT_EQ(intfId, IntfId(name));
    EXPECT_EQ(TunnelId(value).intfId(), intfId);
    EXPECT_EQ(TunnelId(value).intfCliStr(), name);
    EXPECT_EQ(DynamicTunnelIntfId::typeId(intfId), 58);
    EXPECT_EQ(DynamicTunnelIntfId::part(intfId, 1), value >> 23);
    EXPECT_EQ(DynamicTunnelIntfId::tunnelId(intfId), value);
  }
  // An interface of another kind yields 0, which is also the answer for DynamicTunnel0.0.
  EXPECT_EQ(DynamicTunnelIntfId::tunnelId(IntfId("Ethernet3/1")), 0U);
  EXPECT_FALSE(DynamicTunnelIntfId::isDynamicTunnelIntfId(IntfId()));
  EXPECT_EQ(idOf(staticInterfaceTunnel, 7).intfCliStr(), "Tunnel7");
}

TEST(DynamicTunnelIntfId, PrintsAsItsNumber) {
  DynamicTunnelIntfId const intfId("DynamicTunnel1.5");
  EXPECT_EQ(valueToStrep(intfId), std::to_string(intfId.intfId()));
  expectReadsBack(intfId);
}

TEST(EncapId, HoldsTypeAndIndex) {
  EncapId id(ipSecGreEncap, 0x0FFFFFFF);
  // A refused index must leave the type alone too: the value checked next still has 3, not
  // greEncap, in its top four bits.
  EXPECT_EQ(errorOf([&] { id.encapValueIs(greEncap, 1U << 28); }), "Invalid 'encapIndex'");
  EXPECT_EQ(id.encapIdValue(), 0x3FFFFFFFU);
  EXPECT_EQ(valueToStrep(EncapId(mplsEncap, 1)), "1073741825");

  // Text may hold any 32-bit number, so type 15 is accepted although no enumerator has it.
  auto const largest = Zav::strepToValue<EncapId>("4294967295");
  EXPECT_EQ(largest.encapType(), 15U);
  EXPECT_EQ(largest.encapIndex(), 0x0FFFFFFFU);
  expectAscending<EncapId>({{}, id, largest});

  std::string texts;
  for (U32 type = 0; type != 6; ++type)
    texts += EncapId(EncapType{type}, 0).typeCliStr(false) + "|";
  EXPECT_EQ(texts, "Invalid|GRE|IPsec|GRE over IPsec|MPLS||");
  EXPECT_EQ(id.typeCliStr(true), "GREoverIPsec");
}

TEST(EncapIdConstants, HoldsNothing) {
  EXPECT_EQ(valueToStrep(EncapIdConstants()), "");
  EXPECT_EQ(logged(EncapIdConstants()), Bytes());
  expectReadsBack(EncapIdConstants());
}

TEST(HwTunnelKey, IsAnIndexOnAChip) {
  EXPECT_EQ(valueToStrep(HwTunnelKey()),
            "Value('Tunnel::TunnelTable::HwTunnelKey', ** {'index': 0, 'chipId': 128})");
  // The index decides first and the chip breaks ties; {} is index 0 on chip 128. The last key has
  // the top bit set, so a signed comparison would put it first.
  expectAscending<HwTunnelKey>({{0, 0}, {}, {4, 128}, {5, 0}, {1ULL << 63, 0}});
  expectReadsBack(HwTunnelKey(1ULL << 63, 3));
  EXPECT_EQ(HwTunnelKey(5, 3).hash(), Zav::mixedHash(U64{5}, U8{3}));
  // The chip byte 0x81 is 129, one above the default 128, which is the largest value allowed.
  EXPECT_EQ(errorOf([] { received<HwTunnelKey>(hex("0000000000000005 81")); }),
            "ChipId::value < ChipId::min or > ChipId::null not allowed");
}

}  // namespace
