/*
 * Checks four endpoint records, from the plain L3 one to the GRE and IPsec ones derived from it,
 * in memory, as text, as logged bytes, by hash and by order. Sample records with known fields are
 * compared with byte strings and text written out here. Since the memory layout is checked byte by
 * byte, moving or resizing a field makes a test fail.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/basic/TunnelInfo.h>

#include "support/Samples.h"

namespace {

using namespace Testing;

/// Each change raises one field above its default, and outranks all the changes before it together.
template <typename Info>
void expectRanksLeastFirst(std::vector<std::function<void(Info&)>> const& changes) {
  Info lesser;
  for (auto const& change : changes) {
    // Here lesser holds the earlier changes together, and the other record has just the new one.
    // The changes must therefore be listed from the least significant field to the most
    // significant.
    expectAscending<Info>({lesser, with(Info(), change)});
    change(lesser);
  }
}

TEST(TunnelInfo, LiesInMemoryAsSharedTablesHoldIt) {
  EXPECT_EQ(imageOf(tunnelInfo<L3TunnelInfo>()), l3InfoBytes());
  EXPECT_EQ(imageOf(tunnelInfo<GreTunnelInfo>()), greInfoBytes());
  EXPECT_EQ(imageOf(tunnelInfo<IpsecGreTunnelInfo>()), ipsecGreInfoBytes());
  EXPECT_EQ(imageOf(tunnelInfo<IpsecVtiTunnelInfo>()), ipsecVtiInfoBytes());
}

TEST(TunnelInfo, PrintsAndTravelsWithoutItsAliases) {
  auto info = tunnelInfo<IpsecGreTunnelInfo>();
  // Writes through the aliases; the results show up as tos 47 and ttl 65, and the aliases
  // themselves are not printed.
  info.dscpIs(47);
  info.hoplimitIs(65);
  EXPECT_EQ(valueToStrep(info),
            "Value('Tunnel::IpsecGreTunnelInfo', ** {'src': 10.0.0.1, 'dst': 10.0.0.2, 'tos': 47, "
            "'ttl': 65, 'pathMtuDiscovery': True, 'protocol': 34887, 'oFlags': 40960, "
            "'iFlags': keyFlag, 'oKey': 7, 'iKey': 8, 'ipsecTableIndex': 9})");
  // Logged numbers have their most significant byte first: oFlags is 0000a000 here but 00a00000 in
  // the hash input below. It prints as 40960, checksumFlag plus keyFlag, since no single
  // enumerator matches.
  EXPECT_EQ(logged(info),
            join({logged(address(1)),
                  logged(address(2)),
                  hex("2f 41 01 8847 0000a000 00002000 00000007 00000008 00000009")}));
  expectReadsBack(info);
  expectReadsBack(tunnelInfo<IpsecVtiTunnelInfo>());
}

TEST(TunnelInfo, HashesItsBaseAsOnePiece) {
  // A derived hash starts from the four bytes of its base's hash, followed by its own fields, so a
  // change in the base reaches the derived hashes.
  U32 const l3 = referenceHash(
      join({imageOf(address(1).hash()), imageOf(address(2).hash()), hex("2e 40 01")}));
  U32 const gre =
      referenceHash(join({imageOf(l3), hex("4788 00a00000 00200000 07000000 08000000")}));
  EXPECT_EQ(tunnelInfo<L3TunnelInfo>().hash(), l3);
  EXPECT_EQ(tunnelInfo<GreTunnelInfo>().hash(), gre);
  EXPECT_EQ(tunnelInfo<IpsecGreTunnelInfo>().hash(),
            referenceHash(join({imageOf(gre), hex("09000000")})));
  EXPECT_EQ(tunnelInfo<IpsecVtiTunnelInfo>().hash(),
            referenceHash(join({imageOf(l3), hex("09000000")})));
}

TEST(TunnelInfo, PlainRecordsOrderAsDeclared) {
  // Values such as 1U << 31 and 128 set the top bit, so a signed comparison would rank them below
  // zero and fail.
  expectRanksLeastFirst<IpsecVtiTunnelInfo>({
      [](auto& info) { info.ipsecTableIndexIs(1U << 31); },
      [](auto& info) { info.pathMtuDiscoveryIs(true); },
      [](auto& info) { info.ttlIs(128); },
      [](auto& info) { info.tosIs(128); },
      [](auto& info) { info.dstIs(address(1)); },
      [](auto& info) { info.srcIs(address(1)); },
  });
}

TEST(TunnelInfo, GreRecordsOrderByDestinationAndKeysFirst) {
  expectRanksLeastFirst<IpsecGreTunnelInfo>({
      [](auto& info) { info.ipsecTableIndexIs(1); },
      [](auto& info) { info.protocolIs(0x8000); },
      [](auto& info) { info.iFlagsIs(keyFlag); },
      [](auto& info) { info.oFlagsIs(keyFlag); },
      [](auto& info) { info.pathMtuDiscoveryIs(true); },
      [](auto& info) { info.ttlIs(1); },
      [](auto& info) { info.tosIs(1); },
      [](auto& info) { info.iKeyIs(1U << 31); },
      [](auto& info) { info.oKeyIs(1U << 31); },
      [](auto& info) { info.srcIs(address(1)); },
      [](auto& info) { info.dstIs(address(1)); },
  });

  // Flags, unlike the keys, compare as signed numbers: with bit 31 set they rank below the default
  // 0.
  GreTunnelInfo negative;
  negative.oFlagsIs(GreHdrFlagsTypeInstance(1U << 31));
  EXPECT_TRUE(negative < GreTunnelInfo() && GreTunnelInfo() > negative && !(negative > negative));
}

}  // namespace
