#include <tuple>

#include <tunnel/table/FrrEntries.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

bool FrrTunnelTableEntry::operator<(FrrTunnelTableEntry const& other) const {
  auto const rank = [](FrrTunnelTableEntry const& entry) {
    return std::tuple(TunnelTableEntry(entry),
                      entry.via(),
                      entry.bypassVia(),
                      entry.isPrimaryViaUsable());
  };
  return rank(*this) < rank(other);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::FrrTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::RsvpTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::TiLfaTunnelTableEntry);
