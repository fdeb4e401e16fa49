#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/fib/TunnelFib.h>

#include "support/Entries.h"
#include "support/Outline.h"
#include "support/Traces.h"

namespace {

using namespace Testing;
using namespace Tunnel::TunnelFib;

TunnelVia fibVia(U32 n) { return {address(n), port(n), EncapId(greEncap, n)}; }
Bytes fibViaBytes(U8 n) { return join({viaBytes(n), {n}, hex("000010")}); }

TunnelFibEntry fibEntry() {
  TunnelFibEntry entry(42);
  entry.tunnelViaIs(0, fibVia(1));
  entry.tunnelViaIs(1, fibVia(2));
  entry.backupTunnelViaIs(0, fibVia(3));
  return entry;
}

TEST(FibEntry, ItsRecordHoldsBothArrays) {
  expectRecord(TunnelFibEntry(7), hex("0700000000000000 01 000000 00000000 00000000"), 32788);
  expectRecord(fibEntry(),
               join({hex("2a00000000000000 01 000000 02000000"),
                     fibViaBytes(1),
                     fibViaBytes(2),
                     hex("01000000"),
                     fibViaBytes(3)}),
               32788);
  static_assert(!Zav::Streamed<TunnelFibEntry> && !Zav::Streamed<TunnelViaIndex>);
}

TEST(FibEntry, PrintsOnOneLineForATrace) {
  auto entry = fibEntry();
  entry.backupTunnelViaDelAll();
  entry.arePrimaryViasUsableIs(false);
  EXPECT_EQ(entry.pondoString(),
            "[42]: arePrimaryViasUsable: 0, tunnelVia (size 2): {0:" + valueToStrep(fibVia(1)) +
                ",1:" + valueToStrep(fibVia(2)) + "}, backupTunnelVia (size 0): {}");
  EXPECT_EQ(Tunnel::TunnelFib::valueToStrep(TunnelFibEntry(7)),
            "Value('Tunnel::TunnelFib::TunnelFibEntry', ** {'tunnelId': 7, 'arePrimaryViasUsable': "
            "True, 'tunnelVia': [], 'backupTunnelVia': []})");
}

TEST(FibEntry, TracesTheCountsThatItWroteOrRead) {
  TraceCapture capture("TunnelFib", 9);
  Bytes const record = recordOf(fibEntry());
  TunnelFibEntry().deserialize(record.data(), static_cast<U32>(record.size()));
  EXPECT_EQ(capture.take(),
            (std::vector<std::string>{"TunnelFib TunnelFib:102 serialize void "
                                      "Tunnel::TunnelFib::TunnelFibEntry::serialize(Zav::VoidPtr) "
                                      "consttunViaN: 2, backupTunnelViaN: 1",
                                      "TunnelFib TunnelFib:120 deserialize void "
                                      "Tunnel::TunnelFib::TunnelFibEntry::deserialize(Zav::"
                                      "VoidPtrConst, U32)tunViaN: 2, backupTunnelViaN: 1"}));
}

TEST(Encap, IsItsIdFollowedByItsPayload) {
  auto const check = [](auto const& encap, Bytes const& payload) {
    EXPECT_EQ(imageOf(encap), join({hex("05000030"), payload}));
    expectReadsBack(encap);
  };
  EncapId const id(ipSecGreEncap, 5);
  check(LabelStackEncap(id, labels()), labelsBytes());
  check(GreEncap(id, tunnelInfo<GreTunnelInfo>()), greInfoBytes());
  check(IpsecGreEncap(id, tunnelInfo<IpsecGreTunnelInfo>()), ipsecGreInfoBytes());
  check(IpsecVtiEncap(id, tunnelInfo<IpsecVtiTunnelInfo>()), ipsecVtiInfoBytes());
  EXPECT_EQ(LabelStackEncap(id, labels()).pondoString(), "[805306373|GRE over IPsec:5]:push 16 17");
}

TEST(Descriptors, OfTheFib) {
  std::string const ip =
      "(encapId tunnelInfo) 1ffff 2a:encapId 3r:key 4a:tunnelInfo 5f:pondoString";
  expectRegistered(
      "Tunnel::TunnelFib::",
      {
          {"GreEncap", ip},
          {"TunnelFib",
           "Entity(name) 202ffff" + Testing::entityOutline +
               " 258m:entry 259m:labelStackEncap 260m:ipsecGreEncap 261m:ipsecVtiEncap "
               "262m:greEncap 263f:entryControl 264f:labelStackEncapControl "
               "265f:ipsecGreEncapControl 266f:ipsecVtiEncapControl 267f:greEncapControl"},
          {"IpsecGreEncap", ip},
          {"LabelStackEncap",
           "(encapId labelStack) 1ffff 2a:encapId 3r:key 4a:labelStack 5f:pondoString"},
          {"IpsecVtiEncap", ip},
          {"TunnelViaIndex", "(value) 1ff00 2a:value 3c:min 4c:max 5c:maxSize"},
          {"TunnelFibEntry",
           "(tunnelId) 1ffff 2a:tunnelId 3r:key 4s:arePrimaryViasUsable 5A:tunnelVia "
           "6A:backupTunnelVia 7f:serialize 8f:serializeLen 9f:deserialize 10f:deserializeLen "
           "11f:pondoString"},
      });
}

}  // namespace
