// Two processes that share the numbers of tunnel RIBs: one serves the name map, the other follows
// it over a socket and asks for a number of its own, which flows back to the first.
//
//   rib-names serve SOCKET       publishes the map to one peer, prints each name that the peer adds
//   rib-names ask SOCKET NAME    follows the map, gives NAME a number, and ends

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include <tunnel/basic/TunnelRibId.h>
#include <zav/log/Connection.h>

using Tunnel::TunnelTable::TunnelRibNameIdMap;

namespace {

sockaddr_un addressOf(char const* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  return address;
}

/// One turn of the caller's event loop: waits for the socket, then lets the connection work.
bool serve(Zav::Connection& link) {
  short const events = POLLIN | (link.wantsWrite() ? POLLOUT : 0);
  pollfd wake{link.fileDescriptor(), events, 0};
  ::poll(&wake, 1, -1);
  return link.dispatch();
}

/// Prints each name as it gets its number.
struct Printer : TunnelRibNameIdMap::NotifieeConst {
  void onNameToId(Zav::String name) override {
    std::cout << "server: " << name << " is tunnel RIB " << notifier()->nameToId(name).value()
              << std::endl;
  }
};

int serve(char const* path) {
  auto const map = Tunnel::TunnelTable::tunnelRibNameIdMapFactory("tunnelRibNames");
  map->tunnelRibNameIs("red");

  int const listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un const address = addressOf(path);
  if (::bind(listener, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    std::perror("rib-names");
    return 1;
  }
  std::cout << "server: serving red as tunnel RIB " << map->nameToId("red").value() << std::endl;
  auto const link = Zav::connectionFactory(::accept(listener, nullptr, nullptr));
  ::close(listener);

  Printer printer;
  printer.notifierIs(map);
  printer.isRegisteredNotifieeIs(true);
  link->publish(map);
  while (serve(*link)) {
  }
  return 0;
}

int ask(char const* path, char const* name) {
  int const socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un const address = addressOf(path);
  if (::connect(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
    std::perror("rib-names");
    return 1;
  }
  auto const copy = Tunnel::TunnelTable::tunnelRibNameIdMapFactory("tunnelRibNames");
  auto const link = Zav::connectionFactory(socket);
  link->subscribe(copy);
  while (!copy->nameToIdHas("red") && serve(*link)) {
  }
  std::cout << "client: red is tunnel RIB " << copy->nameToId("red").value() << std::endl;
  std::cout << "client: " << name << " gets tunnel RIB " << copy->tunnelRibNameIs(name).value()
            << std::endl;
  while (link->wantsWrite() && serve(*link)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string const mode = argc > 2 ? argv[1] : "";
  if (mode == "serve" && argc == 3) return serve(argv[2]);
  if (mode == "ask" && argc == 4) return ask(argv[2], argv[3]);
  std::cerr << "usage: rib-names serve SOCKET | rib-names ask SOCKET NAME\n";
  return 2;
}
