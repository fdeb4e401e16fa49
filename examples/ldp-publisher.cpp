// Publishes LDP tunnels, as an LDP process would, in the tables under a directory.
//
//   ldp-publisher DIRECTORY publish COUNT    publishes tunnels 1 to COUNT, then waits to be stopped
//   ldp-publisher DIRECTORY withdraw INDEX   takes the table over and withdraws one tunnel

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>

using namespace Tunnel::TunnelTable;

namespace {

TunnelId ldpTunnelId(U64 index) {
  return TunnelId(TunnelId::convertToTunnelValue(ldpTunnel, index));
}

LdpTunnelTableEntry tunnelTo(U64 index) {
  LdpTunnelTableEntry entry(ldpTunnelId(index));
  entry.tepIs(Tivor::IpGenPrefix("192.0.2." + std::to_string(index) + "/32"));
  entry.viaIs(ViaIndex(0),
              MplsVia(Tivor::IpGenAddr("198.51.100." + std::to_string(index)),
                      Tivor::IntfId("Ethernet" + std::to_string(index)),
                      Tivor::MplsLabelOperation::push({static_cast<U32>(100000 + index)})));
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: ldp-publisher DIRECTORY publish COUNT | withdraw INDEX\n";
    return 2;
  }
  std::string const command = argv[2];
  U64 const number = std::strtoull(argv[3], nullptr, 10);

  auto const manager = Vessra::entityManagerFactory(argv[1]);
  TunnelTableMounter const mounter{ZavPondo::Mount(manager)};
  auto const ldp = boost::dynamic_pointer_cast<LdpTunnelTable>(mounter.mountWriter(ldpTunnelTable));

  if (command == "publish") {
    for (U64 index = 1; index <= number; ++index) ldp->entryIs(tunnelTo(index));
    std::cout << "publisher: published " << number << " tunnels" << std::endl;
    ::pause();  // until it is killed: what it published stays
  } else if (command == "withdraw") {
    std::cout << "publisher: took over " << ldp->entryCount() << " tunnels" << std::endl;
    ldp->entryDel(ldpTunnelId(number));
    std::cout << "publisher: withdrew tunnel " << number << std::endl;
  }
  return 0;
}
