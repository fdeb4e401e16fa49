// Bytes from a peer, into a connection that subscribes a copy of an entity of each streamed type
// (`Fuzz::streamedEntityTypes`) and publishes one more of each. The peer may announce entities of
// the types that allow it, and change every entity on the connection. A bad record ends the
// connection with `Zav::StreamException`; nothing else may go wrong. What the connection took,
// a further connection must take too: the copies are published onward, to a process that
// subscribes copies of its own.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <zav/log/Connection.h>

#include "Samples.h"

namespace {

using Zav::Entity;
using Zav::Ptr;

/// A socket pair of the run's own; one end may be handed to a connection, which then closes it.
struct SocketPair {
  SocketPair() { Fuzz::expect(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair"); }
  SocketPair(SocketPair const&) = delete;
  SocketPair& operator=(SocketPair const&) = delete;
  ~SocketPair() {
    for (int const end : ends) {
      if (end >= 0) ::close(end);
    }
  }

  int take(int which) { return std::exchange(ends[which], -1); }

  int ends[2] = {-1, -1};
};

/// A copy of each streamed entity, named after its type, as a subscriber would hold them.
std::vector<Ptr<Entity>> freshEntities() {
  std::vector<Ptr<Entity>> entities;
  for (Zav::ZavType const* const type : Fuzz::streamedEntityTypes()) {
    entities.push_back(type->newEntityForDir(Zav::Name(type->name), nullptr));
  }
  return entities;
}

bool readable(int socket) {
  pollfd end{socket, POLLIN, 0};
  return ::poll(&end, 1, 0) == 1;
}

/// Reads and drops whatever waits on the socket.
void discardInput(int socket) {
  std::array<char, 1 << 16> buffer;
  while (::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
  }
}

/// Feeds the bytes to the connection from the other end of its socket, then hangs up, and
/// dispatches until the connection has seen the end.
void feed(Zav::Connection& link, int peer, std::span<U8 const> bytes) {
  bool hungUp = false;
  for (int round = 0; round != 100000; ++round) {
    if (!bytes.empty()) {
      ssize_t const sent = ::send(peer, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) bytes = bytes.subspan(static_cast<std::size_t>(sent));
    } else if (!hungUp) {
      ::shutdown(peer, SHUT_WR);
      hungUp = true;
    }
    discardInput(peer);
    if (!link.dispatch()) return;
  }
  Fuzz::expect(false, "the connection never reached the end of its input");
}

/// Dispatches both ends until neither has anything left to send or read.
void drain(Zav::Connection& here, Zav::Connection& there) {
  for (int round = 0; round != 100000; ++round) {
    here.dispatch();
    there.dispatch();
    if (!here.wantsWrite() && !there.wantsWrite() && !readable(here.fileDescriptor()) &&
        !readable(there.fileDescriptor())) {
      return;
    }
  }
  Fuzz::expect(false, "a connection between two processes did not drain");
}

void publishOnward(std::vector<Ptr<Entity>> const& copies) {
  SocketPair sockets;
  auto const here = Zav::connectionFactory(sockets.take(0));
  auto const there = Zav::connectionFactory(sockets.take(1));
  std::vector<Ptr<Entity>> const further = freshEntities();
  for (Ptr<Entity> const& copy : copies) here->publish(copy);
  for (Ptr<Entity> const& copy : further) there->subscribe(copy);
  try {
    drain(*here, *there);
  } catch (Zav::StreamException const& error) {
    Fuzz::expect(false, std::string("what one connection took, the next refused: ") + error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  SocketPair sockets;
  auto const link = Zav::connectionFactory(sockets.take(0));
  std::vector<Ptr<Entity>> const copies = freshEntities();
  std::vector<Ptr<Entity>> const originals = freshEntities();
  for (Ptr<Entity> const& copy : copies) link->subscribe(copy);
  for (Ptr<Entity> const& original : originals) link->publish(original);
  try {
    feed(*link, sockets.ends[1], {data, size});
  } catch (Zav::StreamException const&) {
    // A clear error: the connection is closed, and what came before it stays.
  }
  publishOnward(copies);
  return 0;
}
