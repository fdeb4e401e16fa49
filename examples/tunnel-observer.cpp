// Follows the LDP tunnels of another process, records them in a tunnel RIB and a FIB of its own,
// and prints what it hears. After it has heard one tunnel withdrawn, it prints what its RIB and
// FIB hold, and ends.
//
//   tunnel-observer DIRECTORY

#include <poll.h>

#include <iostream>
#include <map>
#include <utility>

#include <tunnel/fib/TunnelFib.h>
#include <tunnel/table/TunnelMount.h>
#include <tunnel/table/TunnelTable.h>

using namespace Tunnel::TunnelTable;
using Tunnel::TunnelFib::LabelStackEncap;
using Tunnel::TunnelFib::TunnelFib;
using Tunnel::TunnelFib::TunnelFibEntry;

namespace {

/// Hears each change of the LDP table and carries it into the RIB and the FIB.
class Recorder : public LdpTunnelTable::NotifieeConst {
 public:
  Recorder(Zav::Ptr<TunnelRib> rib, Zav::Ptr<TunnelFib> fib)
      : rib_(std::move(rib)), fib_(std::move(fib)) {}

  void onEntry(TunnelId const& id) override {
    auto const ldp = notifier();
    if (!ldp->entryHas(id)) {
      withdraw(id);
      return;
    }
    LdpTunnelTableEntry const entry = ldp->entry(id);
    std::cout << "observer: heard " << id.toCliStrep() << " to " << entry.tep().stringValue()
              << " over " << entry.viaCount() << " via(s)" << std::endl;

    TunnelRibEntry route(entry.tep());
    route.addTunnelId(id);
    rib_->entryIs(route);

    TunnelFibEntry resolved(id);
    for (MplsVia const via : entry.viaIteratorConst()) {
      EncapId const encap(mplsEncap, static_cast<U32>(id.tunnelIndex()));
      fib_->labelStackEncapIs(LabelStackEncap(encap, via.labels()));
      resolved.tunnelViaIs(resolved.tunnelViaCount(),
                           TunnelVia(via.nexthop(), via.intfId(), encap));
    }
    fib_->entryIs(resolved);
    teps_[id.value()] = entry.tep();
  }

  bool heardWithdrawal() const { return heardWithdrawal_; }

 private:
  void withdraw(TunnelId const& id) {
    std::cout << "observer: " << id.toCliStrep() << " withdrawn" << std::endl;
    fib_->entryDel(id);
    auto const tep = teps_.find(id.value());
    if (tep != teps_.end()) rib_->entryDel(tep->second);
    heardWithdrawal_ = true;
  }

  Zav::Ptr<TunnelRib> rib_;
  Zav::Ptr<TunnelFib> fib_;
  std::map<U64, Tivor::IpGenPrefix> teps_;
  bool heardWithdrawal_ = false;
};

/// What the RIB and the FIB hold, in words.
void show(TunnelRib const& rib, TunnelFib const& fib) {
  std::cout << "observer: its tunnel RIB holds " << rib.entryCount()
            << " endpoint(s), and the tunnels that reach each:\n";
  for (auto route = rib.entryIteratorConst(); route; ++route) {
    TunnelRibEntry const entry = *route;
    std::cout << "observer:   " << entry.tep().stringValue() << " is reached by ";
    char const* separator = "";
    for (TunnelId const& id : entry.tunnelIdIteratorConst()) {
      std::cout << std::exchange(separator, ", ") << id.toCliStrep();
    }
    std::cout << '\n';
  }
  std::cout << "observer: its FIB holds " << fib.entryCount()
            << " tunnel(s), and how each forwards a packet:\n";
  for (auto resolved = fib.entryIteratorConst(); resolved; ++resolved) {
    TunnelFibEntry const entry = *resolved;
    std::cout << "observer:   " << entry.tunnelId().toCliStrep() << ": ";
    char const* separator = "";
    for (TunnelVia const& via : entry.tunnelViaIteratorConst()) {
      std::cout << std::exchange(separator, "; ")
                << fib.labelStackEncap(via.encapId()).labelStack().stringValue() << ", then to "
                << via.nexthop().stringValue() << " out of " << via.intfId().stringValue();
    }
    std::cout << '\n';
  }
  std::cout << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tunnel-observer DIRECTORY\n";
    return 2;
  }
  auto const manager = Vessra::entityManagerFactory(argv[1]);
  ZavPondo::Mount const mount(manager);
  TunnelTableMounter const mounter{mount};

  ZavPondo::MountInfo const writer(ZavPondo::writer);
  auto const rib = boost::dynamic_pointer_cast<TunnelRib>(
      mount.doMount("rib/system", "Tunnel::TunnelTable::TunnelRib", writer));
  auto const fib = boost::dynamic_pointer_cast<TunnelFib>(
      mount.doMount("fib", "Tunnel::TunnelFib::TunnelFib", writer));
  rib->idIs(TunnelRibId::systemTunnelRibId());

  auto const ldp =
      boost::dynamic_pointer_cast<LdpTunnelTable const>(mounter.mountKeyshadow(ldpTunnelTable));
  Recorder recorder(rib, fib);
  recorder.notifierIs(ldp);
  recorder.isRegisteredNotifieeIs(true);
  std::cout << "observer: following the LDP table" << std::endl;

  while (!recorder.heardWithdrawal()) {
    pollfd wake{manager->fileDescriptor(), POLLIN, 0};
    ::poll(&wake, 1, -1);
    manager->dispatch();
  }
  show(*rib, *fib);
  return 0;
}
