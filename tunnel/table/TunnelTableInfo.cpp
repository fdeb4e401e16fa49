#include <tunnel/table/TunnelTableInfo.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

Zav::Ptr<TunnelTableInfoCollection> tunnelTableInfoCollectionFactory(Zav::Name const& name) {
  return Zav::allocate<TunnelTableInfoCollection>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::TunnelTableInfo);
ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::TunnelTableInfoCollection);
