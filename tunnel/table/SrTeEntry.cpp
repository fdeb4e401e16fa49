/*
 * Renders one segment list as indented text: its tunnel id, endpoint, next-hop tunnel id, and then
 * a line for each via with its labels.
 */
#include <string>

#include <tunnel/table/SrTeEntry.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {
namespace {

/// From the highest stack index down, each followed by a blank.
std::string labelList(Tivor::MplsLabelOperation const& labels) {
  std::string text;
  // The test comes before the decrement, so the unsigned index stops at 0 without wrapping. Labels
  // 16, 17, 18 at indexes 0 to 2 give "18 17 16 ", and an empty stack gives "[]" in the via line.
  for (U32 index = labels.stackSize(); index-- != 0;) {
    text += std::to_string(labels.labelStack(index)) + ' ';
  }
  return text;
}

}  // namespace

void SrTeSegmentListTunnelTableEntry::dumpState(Zav::Ptr<Brel::DumpContext const> const& dumpCtx,
                                                U32 indentCount) const {
  // Both tunnel ids go through this lambda, which keeps their format alike. The cast gives %x the
  // 32-bit argument it expects; index 26 prints as 1a.
  auto const dumpId = [&](char const* caption, TunnelId const& id) {
    Brel::objDumpLine(dumpCtx,
                      indentCount,
                      "%s: (Type: %s, Index: %x)\n",
                      caption,
                      id.typeCliStr().charPtr(),
                      static_cast<U32>(id.tunnelIndex()));
  };
  dumpId("TunnelId", tunnelId());
  Brel::objDumpLine(dumpCtx, indentCount, "tep: %s\n", tep().stringValue().charPtr());
  dumpId("nextHopTunnelId", nexthopTunnelId());
  Brel::objDumpLine(dumpCtx, indentCount, "Vias #%u \n", viaCount());
  for (MplsVia const& via : viaIteratorConst()) {
    Brel::objDumpLine(dumpCtx,
                      indentCount + 2,
                      "nextHop: %s, intfId: %s, labels: [%s]\n",
                      via.nexthop().stringValue().charPtr(),
                      via.intfId().stringValue().charPtr(),
                      labelList(via.labels()).c_str());
  }
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::SrTeSegmentListTunnelTableEntry);
