// Streams a tunnel RIB name map between two processes, so that a 32-bit and a 64-bit process can
// be shown to follow each other. Both replay the same seeded changes; the subscriber compares.
//
//   stream-peer subscribe SOCKET SEED   listens, says "ready", follows the map until the end
//   stream-peer publish SOCKET SEED     connects and publishes the map while it changes it

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <tunnel/basic/TunnelRibId.h>
#include <zav/log/Connection.h>

namespace {

using Tunnel::TunnelTable::TunnelRibNameIdMap;

/// The changes that the publisher makes, on `map` as it makes them; `between` runs after each.
template <typename Between>
void replay(TunnelRibNameIdMap& map, unsigned seed, Between const& between) {
  std::mt19937 random(seed);
  for (int step = 0; step != 4000; ++step) {
    Zav::String const name = "rib" + std::to_string(random() % 300);
    switch (random() % 5) {
      case 0:
        if (map.nameToIdHas(name)) map.tunnelRibNameDel(name);
        break;
      case 1:
        map.nameToIdIs(name, static_cast<U32>(random()));
        break;
      default:
        map.tunnelRibNameIs(name);
    }
    between(step);
  }
}

sockaddr_un addressOf(char const* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  return address;
}

/// Dispatches until the connection has nothing more to write, or the peer has gone.
bool serve(Zav::Connection& link, int timeoutMs) {
  pollfd wake{link.fileDescriptor(),
              static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)),
              0};
  ::poll(&wake, 1, timeoutMs);
  return link.dispatch();
}

int subscribe(char const* path, unsigned seed) {
  int const listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un const address = addressOf(path);
  if (::bind(listener, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  int const socket = ::accept(listener, nullptr, nullptr);
  ::close(listener);

  auto const copy = Tunnel::TunnelTable::tunnelRibNameIdMapFactory("ribs");
  auto const link = Zav::connectionFactory(socket);
  link->subscribe(copy);
  while (serve(*link, 10000)) {
  }

  auto const expected = Tunnel::TunnelTable::tunnelRibNameIdMapFactory("ribs");
  replay(*expected, seed, [](int) {});
  int wrong = expected->currentId() == copy->currentId() ? 0 : 1;
  for (auto const& [name, id] : expected->nameToIdIteratorConst()) {
    if (copy->nameToId(name) != id) ++wrong;
  }
  if (copy->nameToIdCount() != expected->nameToIdCount()) ++wrong;
  std::printf("%u names, %d wrong\n", copy->nameToIdCount(), wrong);
  return wrong == 0 ? 0 : 1;
}

int publish(char const* path, unsigned seed) {
  int const socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un const address = addressOf(path);
  if (::connect(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return 1;
  }
  auto const map = Tunnel::TunnelTable::tunnelRibNameIdMapFactory("ribs");
  auto const link = Zav::connectionFactory(socket, 512);
  link->publish(map);
  replay(*map, seed, [&](int step) {
    if (step % 40 == 0) link->dispatch();
  });
  while (link->wantsWrite() && serve(*link, 10000)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: stream-peer subscribe|publish SOCKET SEED\n");
    return 2;
  }
  std::string const mode = argv[1];
  auto const seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  try {
    return mode == "subscribe" ? subscribe(argv[2], seed) : publish(argv[2], seed);
  } catch (std::exception const& error) {
    std::fprintf(stderr, "stream-peer: %s\n", error.what());
    return 1;
  }
}
