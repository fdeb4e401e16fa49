/*
 * Builds sample tunnel values from small numbers and gives beside them the bytes expected of them,
 * so that a test can compare what an entry serializes with bytes that no serializer made. Larger
 * byte strings are joined from smaller ones as the values nest: an address lies within a via,
 * which lies within an MPLS via. A value and its bytes must therefore change together.
 */
#pragma once

// Values whose every field differs, and their bytes in shared memory, written out by hand.

#include <span>
#include <string>
#include <vector>

#include <pondo/Table.h>
#include <tunnel/basic/TunnelBasicTypes.h>

#include "support/Checks.h"

namespace Testing {

using namespace Tunnel;
using namespace Tunnel::TunnelTable;
using Tivor::IntfId;
using Tivor::IpGenAddr;
using Tivor::IpGenPrefix;
using Tivor::MplsLabelOperation;

inline TunnelId idOf(U32 type, U64 index) {
  return TunnelId::convertToTunnelValue(TunnelType{type}, index);
}

/// Writes at `path` a table whose one row no LDP entry could have written, under the key of
/// tunnel 5.
inline void writeDamagedLdpRow(std::string const& path) {
  auto const table =
      Pondo::Table::writer(path, {"Tunnel::TunnelTable::LdpTunnelTableEntry", 8, 34880}, 16);
  TunnelId const key = idOf(ldpTunnel, 5);
  std::vector<std::byte> row(60, std::byte{0xFF});  // every count far above its capacity
  // The key's own memory serves as its bytes, so `key` must outlive this call.
  table->write({key.hash(), std::as_bytes(std::span(&key, 1))}, row);
}

inline IpGenAddr address(U32 n) { return IpGenAddr("10.0.0." + std::to_string(n)); }
// For 9 this gives 01000000 0a000009 and twelve zeros, 20 bytes.
inline Bytes addressBytes(U8 n) { return join({hex("01000000 0a0000"), {n}, zeros(12)}); }

inline IntfId port(U32 n) { return IntfId("Ethernet" + std::to_string(n)); }

inline MplsLabelOperation labels() { return MplsLabelOperation::push({16, 17}); }
// Labels 16 and 17 stand as 10000000 and 11000000, low byte first; the zeros fill up 40 bytes.
inline Bytes labelsBytes() { return join({hex("01000000 02000000 10000000 11000000"), zeros(24)}); }

inline Via via(U32 n) { return {address(n), port(n)}; }
inline Bytes viaBytes(U8 n) { return join({addressBytes(n), {n}, hex("000000 00000004")}); }

inline MplsVia mplsVia(U32 n) { return {address(n), port(n), labels()}; }
inline Bytes mplsViaBytes(U8 n) { return join({viaBytes(n), labelsBytes()}); }

template <typename Info>
Info tunnelInfo() {
  Info info;
  info.srcIs(address(1));
  info.dstIs(address(2));
  info.tosIs(46);
  info.ttlIs(64);
  info.pathMtuDiscoveryIs(true);
  // Holds for `GreTunnelInfo` itself as well as for types derived from it.
  if constexpr (std::derived_from<Info, GreTunnelInfo>) {
    info.protocolIs(0x8847);
    info.oFlagsIs(GreHdrFlagsTypeInstance(checksumFlag | keyFlag));
    info.iFlagsIs(keyFlag);
    info.oKeyIs(7);
    info.iKeyIs(8);
  }
  // Types without this getter skip the call at compile time.
  if constexpr (requires { info.ipsecTableIndex(); }) info.ipsecTableIndexIs(9);
  return info;
}

inline Bytes l3InfoBytes() { return join({addressBytes(1), addressBytes(2), hex("2e 40 01 00")}); }
inline Bytes greInfoBytes() {
  // The protocol 0x8847 becomes 4788, low byte first.
  return join({l3InfoBytes(), hex("4788 0000 00a00000 00200000 07000000 08000000")});
}
inline Bytes ipsecGreInfoBytes() { return join({greInfoBytes(), hex("09000000")}); }
inline Bytes ipsecVtiInfoBytes() { return join({l3InfoBytes(), hex("09000000")}); }

}  // namespace Testing
