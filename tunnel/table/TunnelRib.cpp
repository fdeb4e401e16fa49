#include <tunnel/table/TunnelRib.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

TunnelRib::TunnelRib(Zav::Name const& name) : Entity(name) {
  entry_.entity("entry",
                this,
                &TunnelRib::entryNotify,
                &TunnelRib::entryNotifyCollection,
                &TunnelRib::entryNotifyMountStatus);
}

void TunnelRib::dumpState(Zav::Ptr<Brel::DumpContext const> const& ctx, U32 indentCount) const {
  Brel::objDumpLine(ctx, indentCount, "TunnelRib id %u\n", id().value());
  Brel::objDumpLine(ctx, indentCount, "TunnelRibEntries pondo seqno %llu\n", entry_.sequence());
  Brel::objDumpLine(ctx, indentCount + 2, "entries #%u\n", entryCount());
  for (auto const& entry : entryIteratorConst()) entry.dumpState(ctx, indentCount + 4);
}

Zav::Ptr<TunnelRib> tunnelRibFactory(Zav::Name const& name) {
  return Zav::allocate<TunnelRib>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::TunnelRib);
