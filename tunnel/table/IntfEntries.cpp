#include <tunnel/table/IntfEntries.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

bool L3IntfTunnelTableEntry::operator<(L3IntfTunnelTableEntry const& other) const {
  if (TunnelTableEntry::operator<(other)) return true;
  if (!TunnelTableEntry::operator==(other)) return false;
  for (auto mine = viaIteratorConst(), theirs = other.viaIteratorConst(); mine && theirs;
       ++mine, ++theirs) {
    if (*mine != *theirs) return *mine < *theirs;
  }
  return viaCount() < other.viaCount();
}

U32 L3IntfTunnelTableEntry::hash() const {
  Zav::OneAtATimeHash hasher;
  for (Via const& via : viaIteratorConst()) Zav::feed(hasher, via);
  Zav::feed(hasher, tunnelId());
  return hasher.result();
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::L3IntfTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::GreIntfTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::IpsecGreIntfTunnelTableEntry);
ZAV_DEFINE(Tunnel::TunnelTable::IpsecVtiIntfTunnelTableEntry);
