/*
 * Allocates the four tables under the names that callers give, and defines their types for
 * reflection. A new table has no members until `entryIs` adds some.
 */
#include <tunnel/basic/TunnelInfoTables.h>
#include <zav/reflection/Describe.h>

namespace Tunnel {

Zav::Ptr<L3TunnelInfoTable> l3TunnelInfoTableFactory(Zav::Name const& name) {
  return Zav::allocate<L3TunnelInfoTable>(name);
}
Zav::Ptr<GreTunnelInfoTable> greTunnelInfoTableFactory(Zav::Name const& name) {
  return Zav::allocate<GreTunnelInfoTable>(name);
}
Zav::Ptr<IpsecGreTunnelInfoTable> ipsecGreTunnelInfoTableFactory(Zav::Name const& name) {
  return Zav::allocate<IpsecGreTunnelInfoTable>(name);
}
Zav::Ptr<IpsecVtiTunnelInfoTable> ipsecVtiTunnelInfoTableFactory(Zav::Name const& name) {
  return Zav::allocate<IpsecVtiTunnelInfoTable>(name);
}

}  // namespace Tunnel

// One definition for each concrete table, as the shared template has no `ZAV_ENTITY` of its own.
ZAV_DEFINE_ENTITY(Tunnel::L3TunnelInfoTable);
ZAV_DEFINE_ENTITY(Tunnel::GreTunnelInfoTable);
ZAV_DEFINE_ENTITY(Tunnel::IpsecGreTunnelInfoTable);
ZAV_DEFINE_ENTITY(Tunnel::IpsecVtiTunnelInfoTable);
