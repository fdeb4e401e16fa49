#include <tuple>

#include <tunnel/table/TunnelTableEntry.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

bool TunnelTableEntry::operator<(TunnelTableEntry const& other) const {
  auto const rank = [](TunnelTableEntry const& entry) {
    return std::tuple(entry.entryPref_,
                      getDefaultPrefForType(entry.tunnelId_.tunnelType()),
                      entry.tunnelId_,
                      entry.tep_,
                      entry.nexthopTunnelId_);
  };
  return rank(*this) < rank(other);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::TunnelTableEntry);
