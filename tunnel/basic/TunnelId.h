#pragma once

#include <tivor/IntfId.h>
#include <tivor/IpAddr.h>
#include <tunnel/basic/TunnelKinds.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// Names one tunnel in the whole router, and is the key of every tunnel table and of the FIB.
/// Bits 47..44 are its type, bit 43 is set for IPv6, and bits 42..0 are an index that the tunnel's
/// source chooses. 0 is no tunnel.
class TunnelId : public Zav::BoundedNumber<TunnelId, U64> {
 public:
  ZAV_VALUE(TunnelId);
  using BoundedNumber::BoundedNumber;

  static constexpr Zav::Bounds bounds{"minValue", "maxValue", (U64{1} << 48) - 1};
  static constexpr U64 invalid() { return 0; }
  static constexpr U32 typeMin() { return invalidTunnel; }
  static constexpr U32 typeMax() { return maxTunnelType; }
  static constexpr U64 minValue() { return 0; }
  static constexpr U64 maxValue() { return bounds.upper; }

  /// The number of an id. `indexAndAf` is the index, with the IPv6 flag in bit 43.
  static U64 convertToTunnelValue(TunnelType type, U64 const& indexAndAf);

  bool isValid() const { return value() != invalid(); }
  TunnelType tunnelType() const { return static_cast<TunnelType>(value() >> typeShift); }
  U64 tunnelIndex() const { return value() & (ipv6Flag - 1); }

  /// Raises `Zav::InternalException` for a type without a name.
  TunnelTransportType tunnelTransportType() const;

  /// Raises `Zav::InternalException` for the IPv6 flag on a type that is IPv4 only.
  Tivor::AddressFamily tunnelAf() const;

  /// The dynamic tunnel interface that leads into this tunnel.
  Tivor::IntfId intfId() const;

  /// For debugging, as in "Table:ldpTunnel-Index:1a".
  Zav::String toStrep() const;

  // Texts for the command line.
  Zav::String toCliStrep() const;
  Zav::String typeCliStr() const { return tunnelTypeToCliStrep(tunnelType(), false); }
  static Zav::String tunnelTypeToCliStrep(TunnelType type, bool json);
  Zav::String addressFamilyCliStr() const { return isIpv6() ? "IPv6" : "IPv4"; }
  Zav::String intfCliStr() const;

  U32 hash() const { return Zav::oneAtATimeHash(value()); }

  static constexpr auto model() {
    return Zav::attributes(
        BoundedNumber::model(),
        Zav::constant(3, "invalid", &invalid),
        Zav::constant(4, "typeMin", &typeMin),
        Zav::constant(5, "typeMax", &typeMax),
        Zav::constant(6, "minValue", &minValue),
        Zav::constant(7, "maxValue", &maxValue),
        Zav::function(8, "isValid", &TunnelId::isValid),
        Zav::function(9, "tunnelType", &TunnelId::tunnelType),
        Zav::function(10, "tunnelTransportType", &TunnelId::tunnelTransportType),
        Zav::function(11, "tunnelAf", &TunnelId::tunnelAf),
        Zav::function(12, "tunnelIndex", &TunnelId::tunnelIndex),
        Zav::function(13, "convertToTunnelValue", &convertToTunnelValue, "type", "indexAndAf"),
        Zav::function(14, "toStrep", &TunnelId::toStrep),
        Zav::function(15, "toCliStrep", &TunnelId::toCliStrep),
        Zav::function(16, "typeCliStr", &TunnelId::typeCliStr),
        Zav::function(17, "tunnelTypeToCliStrep", &tunnelTypeToCliStrep, "type", "json"),
        Zav::function(18, "addressFamilyCliStr", &TunnelId::addressFamilyCliStr),
        Zav::function(19, "intfCliStr", &TunnelId::intfCliStr),
        Zav::function(20, "intfId", &TunnelId::intfId),
        Zav::function(21, "hash", &TunnelId::hash));
  }

 private:
  static constexpr unsigned typeShift = 44;
  static constexpr U64 ipv6Flag = U64{1} << 43;

  bool isIpv6() const { return (value() & ipv6Flag) != 0; }
};

static_assert(Zav::sharedLayout<TunnelId, 8>);

}  // namespace Tunnel::TunnelTable
