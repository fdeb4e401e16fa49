#include <tunnel/fib/TunnelFibTable.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelFib {

TunnelFib::TunnelFib(Zav::Name const& name) : Entity(name) {
  using Self = TunnelFib;
  greEncap_.entity("greEncap",
                   this,
                   &Self::greEncapNotify,
                   &Self::greEncapNotifyCollection,
                   &Self::greEncapNotifyMountStatus);
  ipsecVtiEncap_.entity("ipsecVtiEncap",
                        this,
                        &Self::ipsecVtiEncapNotify,
                        &Self::ipsecVtiEncapNotifyCollection,
                        &Self::ipsecVtiEncapNotifyMountStatus);
  ipsecGreEncap_.entity("ipsecGreEncap",
                        this,
                        &Self::ipsecGreEncapNotify,
                        &Self::ipsecGreEncapNotifyCollection,
                        &Self::ipsecGreEncapNotifyMountStatus);
  labelStackEncap_.entity("labelStackEncap",
                          this,
                          &Self::labelStackEncapNotify,
                          &Self::labelStackEncapNotifyCollection,
                          &Self::labelStackEncapNotifyMountStatus);
  entry_.entity("entry",
                this,
                &Self::entryNotify,
                &Self::entryNotifyCollection,
                &Self::entryNotifyMountStatus);
}

void TunnelFib::handleParent(Zav::Ptr<Zav::Entity> const&) {
  entry_.handleParent();
  labelStackEncap_.handleParent();
  ipsecGreEncap_.handleParent();
  ipsecVtiEncap_.handleParent();
  greEncap_.handleParent();
}

Zav::Ptr<TunnelFib> tunnelFibFactory(Zav::Name const& name) {
  return Zav::allocate<TunnelFib>(name);
}

}  // namespace Tunnel::TunnelFib

ZAV_DEFINE_ENTITY(Tunnel::TunnelFib::TunnelFib);
