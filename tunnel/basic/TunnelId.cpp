/*
 * Builds tunnel ids from their parts and answers what follows from the type inside an id:
 * transport, address family and texts. One table holds these facts by type, and the methods look
 * them up through factsOf. They differ in how they treat a type that the table lacks: some raise,
 * others fall back. Interface names come from DynamicTunnelIntfId, except for static interface
 * tunnels.
 */
#include <algorithm>
#include <array>

#include <tunnel/basic/TunnelId.h>
#include <tunnel/basic/TunnelIntfId.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {
namespace {

// What the IPv6 flag means for a type: not allowed, honoured, or without meaning because the
// tunnel has no address family.
enum class Families { ipv4Only, both, none };

struct TypeFacts {
  TunnelType type;
  char const* cliText;
  TunnelTransportType transport;
  Families families;
};

// Searched by the type field, so the order of the rows does not matter. A type left out here has
// no transport and an empty text.
constexpr auto typeFacts = std::to_array<TypeFacts>({
    {invalidTunnel, "invalidTunnel", unknownTunnel, Families::ipv4Only},
    {bgpLuPushTunnel, "BGP LU Push", mplsTunnel, Families::ipv4Only},
    {bgpLuTunnel, "BGP LU", mplsTunnel, Families::ipv4Only},
    {ldpTunnel, "LDP", mplsTunnel, Families::ipv4Only},
    {nexthopTunnel, "Nexthop", unknownTunnel, Families::ipv4Only},
    {staticTunnel, "Static MPLS", mplsTunnel, Families::both},
    {evpnVxlanTunnel, "EVPN VXLAN", unknownTunnel, Families::ipv4Only},
    {srTunnel, "IS-IS SR", mplsTunnel, Families::both},
    {srTeSegmentListTunnel, "SR-TE", mplsTunnel, Families::none},
    {staticInterfaceTunnel, "Static Interface", ipTunnel, Families::none},
    {rsvpTunnel, "RSVP", mplsTunnel, Families::ipv4Only},
    {nexthopGroupTunnel, "Nexthop Group", mplsTunnel, Families::both},
    {tiLfaTunnel, "TI-LFA", mplsTunnel, Families::ipv4Only},
    {maxTunnelType, "maxTunnelType", unknownTunnel, Families::ipv4Only},
});

/// Null for a type without a name.
TypeFacts const* factsOf(TunnelType type) {
  auto const found = std::ranges::find(typeFacts, type, &TypeFacts::type);
  return found == typeFacts.end() ? nullptr : &*found;
}

}  // namespace

U64 TunnelId::convertToTunnelValue(TunnelType type, U64 const& indexAndAf) {
  // Bits 44 and up belong to the type. Bit 43 passes, as it is the IPv6 flag: index 0x1a for IPv6
  // comes in as 0x8000000001a.
  if (indexAndAf >> typeShift != 0) {
    Zav::throwRangeException("Invalid 'indexAndAf'value, value is above 2^44");
  }
  return U64{type & typeMax()} << typeShift | indexAndAf;
}

TunnelTransportType TunnelId::tunnelTransportType() const {
  if (TypeFacts const* const facts = factsOf(tunnelType())) return facts->transport;
  throw Zav::InternalException(Zav::format("Unexpected tunnelType %x", tunnelType()).charPtr());
}

Tivor::AddressFamily TunnelId::tunnelAf() const {
  TypeFacts const* const facts = factsOf(tunnelType());
  // A type without a name counts as IPv4 only and raises just for the IPv6 flag, whereas
  // tunnelTransportType raises for it in any case.
  Families const families = facts != nullptr ? facts->families : Families::ipv4Only;
  // Comes before the flag is looked at, so an SR-TE or static interface tunnel has no family even
  // with bit 43 set.
  if (families == Families::none) return Tivor::noAddressFamily;
  if (!isIpv6()) return Tivor::ipv4;
  if (families == Families::both) return Tivor::ipv6;
  throw Zav::InternalException(
      Zav::format("IPv6 not yet supported for %x", tunnelType()).charPtr());
}

Tivor::IntfId TunnelId::intfId() const {
  return Tivor::DynamicTunnelIntfId::tunnelIdToIntfId(value());
}

Zav::String TunnelId::toStrep() const {
  return Zav::format("Table:%s-Index:%llx", stringValue(tunnelType()).charPtr(), tunnelIndex());
}

// The index is decimal here and hexadecimal in toStrep: 26 shows as 26 here and as 1a there.
Zav::String TunnelId::toCliStrep() const {
  return Zav::format("%s tunnel index %llu", typeCliStr().charPtr(), tunnelIndex());
}

// JSON has the same texts: where the command line shows an enumerator, that is its JSON name too.
Zav::String TunnelId::tunnelTypeToCliStrep(TunnelType type, bool /*json*/) {
  TypeFacts const* const facts = factsOf(type);
  return facts != nullptr ? facts->cliText : "";
}

Zav::String TunnelId::intfCliStr() const {
  // These interfaces are named by their index, so index 5 gives Tunnel5. Other types show the name
  // of their dynamic interface.
  if (tunnelType() == staticInterfaceTunnel) return Zav::format("Tunnel%llu", tunnelIndex());
  return intfId().stringValue();
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::TunnelId);
