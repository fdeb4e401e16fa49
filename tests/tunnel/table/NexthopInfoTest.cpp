#include <netinet/ip.h>  // its `struct ip` must get along with `NexthopType::ip`

#include <gtest/gtest.h>

#include <tunnel/table/NexthopInfo.h>

#include "support/Samples.h"

namespace {

using namespace Testing;

Tivor::EthAddr mac() { return Tivor::EthAddr("00:00:5e:00:53:01"); }

/// Each of the ten attributes is at its default unless its bit is set; the first has the top bit.
NexthopTunnelL3Info l3Info(U32 bits) {
  auto const pick = [&]<typename T>(int position, T value) {
    return bits >> (9 - position) & 1 ? value : T();
  };
  return {pick(0, NexthopType::ip),
          pick(1, 1U << 31),
          pick(2, address(1)),
          pick(3, address(2)),
          pick(4, labels()),
          pick(5, Tivor::ingressIntfGreKey),
          pick(6, port(1)),
          pick(7, port(2)),
          pick(8, mac()),
          pick(9, TunnelCounterId(TunnelCounterId::convertToTunnelValue(1, 2)))};
}

TEST(NexthopInfo, Layer3OrdersAsDeclaredAndHashesEveryAttribute) {
  for (U32 bit = 1; bit != 1024; bit *= 2) {
    expectAscending<NexthopTunnelL3Info>({l3Info(bit - 1), l3Info(bit)});
    EXPECT_NE(l3Info(bit).hash(), l3Info(0).hash());
  }
  NexthopTunnelL3Info const negative(NexthopType{1U << 31}, 0, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_LT(negative, NexthopTunnelL3Info());
}

TEST(NexthopInfo, BothRecordsPrintEveryAttributeAndReadBack) {
  EXPECT_EQ(valueToStrep(l3Info(1023)),
            "Value('Tunnel::TunnelTable::NexthopTunnelL3Info', ** {'groupType': ip, 'ttl': "
            "2147483648, 'sourceIp': 10.0.0.1, 'destinationIp': 10.0.0.2, 'mplsLabelStack': push "
            "16 17, 'greKeyType': ingressIntfGreKey, 'l3Intf': Ethernet1, 'l2Intf': Ethernet2, "
            "'macAddr': 00:00:5e:00:53:01, 'tunnelCounterId': 4294967298})");
  expectReadsBack(l3Info(1023));

  NexthopTunnelL2Info info(10, port(2), mac(), IpGenPrefix("10.0.0.0/8"), address(1), port(3), 4);
  info.counterIndexIs(5);
  info.chipMaskIs({0, 127});
  info.packetsIs(6);
  info.bytesIs(7);
  EXPECT_EQ(
      valueToStrep(info),
      "Value('Tunnel::TunnelTable::NexthopTunnelL2Info', ** {'vlanId': 10, 'l2Intf': Ethernet2, "
      "'macAddr': 00:00:5e:00:53:01, 'route': 10.0.0.0/8, 'hop': 10.0.0.1, 'l3Intf': Ethernet3, "
      "'tunnelCounterId': 4, 'counterIndex': 5, 'chipMask': 0 127, 'packets': 6, 'bytes': 7})");
  expectReadsBack(info);
}

}  // namespace
