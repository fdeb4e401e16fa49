/*
 * Checks that network value types have one exact text each, refuse malformed or out-of-range
 * input, and sort in a fixed order. Most tests hand two lists to a shared helper, which parses,
 * prints, reads back and orders the first and expects a RangeException for each entry of the
 * second. The others take values apart by number, feed raw bytes as a peer would send them, and
 * pin hashes.
 */
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include <tivor/EthAddr.h>
#include <tivor/IntfId.h>
#include <tivor/IpAddr.h>
#include <tivor/Mpls.h>

#include "support/Checks.h"

namespace {

using namespace std::string_literals;
using namespace Testing;
using namespace Tivor;

/// `ascending` print as they are written, read back and order as listed; `refused` do not parse.
template <typename T>
void expectTexts(std::initializer_list<std::string> ascending,
                 std::initializer_list<std::string> refused) {
  std::vector<T> values;
  for (std::string const& text : ascending) {
    values.emplace_back(text);
    EXPECT_EQ(values.back().stringValue(), text);
    expectReadsBack(values.back());
  }
  expectAscending(values);
  // The first text listed must therefore be the type's empty value, such as "none" or the all-zero
  // Ethernet address.
  EXPECT_TRUE(!values.front());
  for (std::string const& text : refused) EXPECT_THROW(T{text}, Zav::RangeException) << text;
}

TEST(NetworkTypes, AddressTexts) {
  // No address sorts before IPv4, and IPv4 before IPv6, even for an IPv4-mapped address. The s
  // suffix keeps the embedded null in the string, so a parser that stopped there would wrongly
  // accept 10.0.0.1.
  expectTexts<IpGenAddr>(
      {"none",
       "0.0.0.0",
       "9.0.0.2",
       "10.0.0.1",
       "255.255.255.255",
       "::",
       "::ffff:10.0.0.1",
       "2001:db8::1"},
      {"", "10.0.0", "10.0.0.256", "10.0.0.1 ", "10.0.0.1\0x"s, "10.0.0.1/32", "1::2::3", "host"});
}

TEST(NetworkTypes, PrefixTexts) {
  expectTexts<IpGenPrefix>(
      {"none", "0.0.0.0/0", "10.0.0.0/8", "10.0.0.0/32", "10.0.0.1/24", "::/0", "2001:db8::1/128"},
      {"",
       "10.0.0.0",
       "10.0.0.0/",
       "10.0.0.0/33",
       "10.0.0.0/-1",
       "10.0.0.0/4294967304",
       "::/129",
       "none/0"});
}

TEST(NetworkTypes, EthernetAddressTexts) {
  expectTexts<EthAddr>({"00:00:00:00:00:00", "00:00:5e:00:53:ff", "01:00:00:00:00:00"},
                       {"",
                        "00:00:5e:00:53",
                        "00:00:5e:00:53:1",
                        "00:00:5e:00:53:0g",
                        "00-00-5e-00-53-01",
                        "00:00:5e:00:53:01:",
                        "-1:00:5e:00:53:01"});
  // Upper-case digits are read but not printed, so they cannot stand in the list above, whose
  // texts must print as written.
  EXPECT_EQ(EthAddr("00:00:5E:00:53:FF"), EthAddr("00:00:5e:00:53:ff"));
}

TEST(NetworkTypes, InterfaceNames) {
  // Within Ethernet, names with fewer numbers come first, so 10 precedes 3/1 and 4/1 precedes
  // 3/1/2; names of equal depth compare by number, not by text, so 2 precedes 10.
  expectTexts<IntfId>({"",
                       "Ethernet1",
                       "Ethernet2",
                       "Ethernet10",
                       "Ethernet3/1",
                       "Ethernet3/2",
                       "Ethernet4/1",
                       "Ethernet3/1/2",
                       "Port-Channel5",
                       "Vlan10",
                       "Vlan4095",
                       "Loopback0",
                       "Tunnel7",
                       "Tunnel4294967295",
                       "DynamicTunnel1.5",
                       "DynamicTunnel4294967295.8388607",
                       "#18446744073709551615"},
                      {"Ethernet",
                       "ethernet1",
                       "Et1",
                       "Ethernet01",
                       "Ethernet1/",
                       "Ethernet1/2/3/4",
                       "Ethernet65536/1",
                       "Ethernet-1",
                       "Vlan4096",
                       "Tunnel4294967296",
                       "DynamicTunnel1",
                       "DynamicTunnel0.8388608",
                       "Wifi0",
                       "#4294967295",
                       "#"});
  EXPECT_EQ(IntfId("Ethernet3/1").shortName(), "Et3/1");
}

TEST(NetworkTypes, InterfaceNumbersComeApartAndGoTogether) {
  IntfId const port("Ethernet3/1");
  EXPECT_EQ(GenericIntfId::parts(port), 2);
  // Parts count from the right: in Ethernet3/1, part 0 is 1 and part 1 is 3. Reading the absent
  // part 2 gives 0, but setting it throws, even to 0.
  EXPECT_EQ(GenericIntfId::part(port, 1), 3U);
  EXPECT_EQ(GenericIntfId::part(port, 2), 0U);
  EXPECT_EQ(GenericIntfId::partIs(port, 0, 9), IntfId("Ethernet3/9"));
  EXPECT_THROW(GenericIntfId::partIs(port, 0, 65536), Zav::RangeException);
  EXPECT_THROW(GenericIntfId::partIs(port, 2, 0), Zav::RangeException);
  EXPECT_THROW(GenericIntfId::typeIdIs(port, 64), Zav::RangeException);

  // A bit that no part holds must not get lost in a name.
  expectReadsBack(with(port, [](IntfId& id) { id.intfIdIs(id.intfId() | 1ULL << 50); }));
}

TEST(NetworkTypes, LabelOperations) {
  // The operation orders first, then the number of labels, then the labels, so "push 1048575"
  // precedes "push 16 17". A label has 20 bits, which makes 1048575 the largest, and a stack holds
  // at most seven.
  expectTexts<MplsLabelOperation>({"none",
                                   "push",
                                   "push 17",
                                   "push 1048575",
                                   "push 16 17",
                                   "push 1 2 3 4 5 6 7",
                                   "swap 16",
                                   "pop"},
                                  {"",
                                   "push ",
                                   "push  1",
                                   "push 1048576",
                                   "push 1 2 3 4 5 6 7 8",
                                   "swap",
                                   "swap 1 2",
                                   "pop 1",
                                   "peek"});
  auto const operation = MplsLabelOperation::push({16, 17});
  EXPECT_EQ(operation, MplsLabelOperation("push 16 17"));
  EXPECT_EQ(operation.labelStack(1), 17U);
  EXPECT_THROW(MplsLabelOperation::push({1U << 20}), Zav::RangeException);
}

TEST(NetworkTypes, APeerCannotSendAValueThatNoTextGives) {
  EXPECT_THROW(received<IpGenAddr>(join({hex("00000003"), zeros(16)})), Zav::RangeException);
  EXPECT_THROW(received<IpGenAddr>(join({hex("00000001"), zeros(15), hex("01")})),
               Zav::RangeException);
  // The last word is the length, 0x21 or 33, one more than an IPv4 prefix allows.
  EXPECT_THROW(received<IpGenPrefix>(join({hex("00000001"), zeros(16), hex("00000021")})),
               Zav::RangeException);
  // The words are the operation, the label count and the first label. In turn they give eight
  // labels, an operation past the four known, a label beyond a count of zero, and the label
  // 1048576, one past the largest.
  for (char const* start : {"00000001 00000008 00000000",
                            "00000004 00000000 00000000",
                            "00000001 00000000 00000001",
                            "00000001 00000001 00100000"}) {
    EXPECT_THROW(received<MplsLabelOperation>(join({hex(start), zeros(28)})), Zav::RangeException)
        << start;
  }
}

TEST(NetworkTypes, APrefixHashesByAddressAndLength) {
  // The exact value is pinned, so a change to the hash function fails here even if it still tells
  // prefixes apart.
  EXPECT_EQ(IpGenPrefix("192.0.2.0/24").hash(), 0x24BA9191U);
  EXPECT_NE(IpGenPrefix("2001:db8::/32").hash(), IpGenPrefix("2001:db8::/48").hash());
  EXPECT_EQ(IpGenPrefix().hash(), 0U);
}

}  // namespace
