#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zav/log/Connection.h>
#include <zav/value/AttrLog.h>

namespace Testing {

/// The two ends of a connection on a socket pair of the test's own.
struct Link {
  explicit Link(std::size_t outputLimit = Zav::Connection::defaultOutputLimit) {
    int sockets[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    here = Zav::connectionFactory(sockets[0], outputLimit);
    there = Zav::connectionFactory(sockets[1], outputLimit);
  }

  /// Dispatches both ends until neither has anything left to send or read.
  void drain() {
    for (int round = 0; round != 100000; ++round) {
      here->dispatch();
      there->dispatch();
      pollfd ends[2] = {{here->fileDescriptor(), POLLIN, 0}, {there->fileDescriptor(), POLLIN, 0}};
      if (!here->wantsWrite() && !there->wantsWrite() && ::poll(ends, 2, 0) == 0) return;
    }
    ADD_FAILURE() << "the connection did not drain";
  }

  Zav::Ptr<Zav::Connection> here;
  Zav::Ptr<Zav::Connection> there;
};

/// A record as a peer sends it, under the peer's number 1: length, kind, whose number, the
/// number, the attribute, then the payload.
inline std::vector<U8> peerRecord(U8 kind, S32 attribute, std::span<U8 const> payload) {
  auto const out = Zav::allocate<Zav::NboAttrLog::Out>();
  out->put(static_cast<U32>(10 + payload.size()));
  out->put(kind);
  out->put(U8{1});
  out->put(U32{1});
  out->put(attribute);
  std::vector<U8> bytes(out->bytes().begin(), out->bytes().end());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

/// A peer's announcement, as its number 1, of the entity of type `type` named `name`.
inline std::vector<U8> peerAnnouncement(std::string const& type, std::string const& name,
                                        S32 attribute = 0) {
  auto const names = Zav::allocate<Zav::NboAttrLog::Out>();
  names->put(U32{1});
  names->put(Zav::String(type));
  names->put(Zav::String(name));
  return peerRecord(4, attribute, names->bytes());
}

}  // namespace Testing
