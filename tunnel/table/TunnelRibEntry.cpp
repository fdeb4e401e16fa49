#include <tunnel/table/TunnelRibEntry.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

TunnelRibEntry::TunnelIds::IteratorConst TunnelRibEntry::find(TunnelId const& tid) const {
  auto slot = tunnelIdIteratorConst();
  while (slot && *slot != tid) ++slot;
  return slot;
}

bool TunnelRibEntry::hasTunnelId(TunnelId const& tid) const { return static_cast<bool>(find(tid)); }

void TunnelRibEntry::addTunnelId(TunnelId const& tid) {
  if (!hasTunnelId(tid)) tunnelIdIs(tunnelIdCount(), tid);
}

void TunnelRibEntry::delTunnelId(TunnelId const& tid) {
  auto const slot = find(tid);
  if (!slot) return;
  TunnelIdCollIndex const last(tunnelIdCount() - 1);
  tunnelIdIs(slot.key(), tunnelId(last));
  tunnelIdDel(last);
}

void TunnelRibEntry::dumpState(Zav::Ptr<Brel::DumpContext const> const& ctx,
                               U32 indentCount) const {
  Brel::objDumpLine(ctx,
                    indentCount,
                    "TunnelRibEntry %s metric %u metric2 %u pref %u pref2 %u\n",
                    tep_.stringValue().charPtr(),
                    metric_,
                    metric2_,
                    pref_,
                    pref2_);
  Brel::objDumpLine(ctx, indentCount + 2, "tunnelIds #%u\n", tunnelIdCount());
  for (TunnelId const& tid : tunnelIdIteratorConst()) {
    Brel::objDumpLine(ctx,
                      indentCount + 4,
                      "type %s index %x\n",
                      stringValue(tid.tunnelType()).charPtr(),
                      static_cast<U32>(tid.tunnelIndex()));
  }
}

void TunnelRibEntry::serialize(Zav::VoidPtr buf) const { Quillo::serialize(*this, buf); }

U32 TunnelRibEntry::serializeLen() const { return Quillo::serializeLen(*this); }

void TunnelRibEntry::deserialize(Zav::VoidPtrConst buf, U32 serializedLen) {
  Quillo::deserialize(*this, buf, serializedLen);
}

U32 TunnelRibEntry::deserializeLen(Zav::VoidPtrConst buf, U32 serializedLen) const {
  return Quillo::deserializeLen(*this, buf, serializedLen);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::TunnelRibEntry);
ZAV_DEFINE(Tunnel::TunnelTable::TunnelRibEntry::TunnelIdCollIndex);
