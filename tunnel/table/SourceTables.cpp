/*
 * Holds what the source tables need outside their header: a factory for each, the entity
 * definitions, and the text dump of the segment lists. A factory passes on nothing but the name;
 * the constructor that it runs binds the shared collection and sets the table's type and
 * identifier. The dump walks the table and leaves the text of each row to the row itself.
 */
#include <tunnel/table/SourceTables.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

void SrTeSegmentListTunnelTable::dumpState(Zav::Ptr<Brel::DumpContext const> const& dumpCtx,
                                           U32 indentCount) const {
  // The count is a read of its own, taken before the walk, so it need not match the rows printed
  // if the writer process is at work in between.
  Brel::objDumpLine(dumpCtx, indentCount, "entries #%u \n", entryCount());
  // Rows sit two deeper than the count line: with indentCount 4 the rows are at 6 and their vias
  // at 8. A RangeException from one row leaves the loop, and the rows after it are not printed.
  for (auto const& entry : entryIteratorConst()) entry.dumpState(dumpCtx, indentCount + 2);
}

Zav::Ptr<BgpLuPushTunnelTable> bgpLuPushTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<BgpLuPushTunnelTable>(name);
}
Zav::Ptr<BgpLuTunnelTable> bgpLuTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<BgpLuTunnelTable>(name);
}
Zav::Ptr<LdpTunnelTable> ldpTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<LdpTunnelTable>(name);
}
Zav::Ptr<RsvpTunnelTable> rsvpTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<RsvpTunnelTable>(name);
}
Zav::Ptr<TiLfaTunnelTable> tiLfaTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<TiLfaTunnelTable>(name);
}
Zav::Ptr<SrTunnelTable> srTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<SrTunnelTable>(name);
}
Zav::Ptr<SrTeSegmentListTunnelTable> srTeSegmentListTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<SrTeSegmentListTunnelTable>(name);
}
Zav::Ptr<StaticTunnelTable> staticTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<StaticTunnelTable>(name);
}
Zav::Ptr<NexthopGroupTunnelTable> nexthopGroupTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<NexthopGroupTunnelTable>(name);
}
Zav::Ptr<GreIntfTunnelTable> greIntfTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<GreIntfTunnelTable>(name);
}
Zav::Ptr<IpsecGreIntfTunnelTable> ipsecGreIntfTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<IpsecGreIntfTunnelTable>(name);
}
Zav::Ptr<IpsecVtiIntfTunnelTable> ipsecVtiIntfTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<IpsecVtiIntfTunnelTable>(name);
}

}  // namespace Tunnel::TunnelTable

// Each class that the header marks with ZAV_ENTITY has its line here, at global scope and with its
// full name.
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::BgpLuPushTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::BgpLuTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::LdpTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::RsvpTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::TiLfaTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::SrTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::SrTeSegmentListTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::StaticTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::NexthopGroupTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::GreIntfTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::IpsecGreIntfTunnelTable);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::IpsecVtiIntfTunnelTable);
