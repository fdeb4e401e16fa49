#include <tunnel/basic/TunnelIntfId.h>
#include <tunnel/table/BgpLuEntries.h>
#include <vantrel/Vantrel.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {
namespace {

void traceNoRoomFor(TunnelId const& tid) {
  Vantrel::TraceHandle const* const handle = Vantrel::defaultVantrelHandle;
  Vantrel::TraceFile* const file = handle != nullptr ? handle->mtTraceFile() : nullptr;
  if (file == nullptr) return;

  static Vantrel::MsgId id;
  if (!file->knows(id)) {
    Vantrel::MsgDesc(*file, id, "TunnelTable", __LINE__, true)
        .text("BgpLuPushTunnelTableEntry already has the maximum number of vias (")
        .argument("i")
        .text("), so cannot add tunnelId ")
        .argument("q")
        .finish();
  }
  file->ringBuf().endMsg(Vantrel::RingBuf::startMsg(*file, id)
                         << ViaIndex::maxSize() << tid.value());
}

}  // namespace

void BgpLuPushTunnelTableEntry::tunnelIdViaIs(TunnelId const& tid) {
  static Tivor::IpGenAddr const noNeighbour("0.0.0.0");
  if (viaCount() == ViaIndex::maxSize()) {
    traceNoRoomFor(tid);
    return;
  }
  viaIs(viaCount(), Via(noNeighbour, Tivor::DynamicTunnelIntfId::tunnelIdToIntfId(tid.value())));
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENUM(Tunnel::TunnelTable, ContributionToTunnelRIB);
ZAV_DEFINE(Tunnel::TunnelTable::BgpLuPushTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::BgpLuTunnelTableEntry);
