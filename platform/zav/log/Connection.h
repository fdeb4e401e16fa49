#pragma once

// Entities that follow each other between processes, over one connected stream socket.
//
//   auto link = Zav::connectionFactory(socket);
//   link->publish(config);    // announce it, send it whole, then each change
//   link->subscribe(copy);    // an announcement of the same type and name updates `copy`
//   // whenever link->fileDescriptor() is readable, or writable while link->wantsWrite():
//   bool open = link->dispatch();
//
// The rule: while only one end changes a given scalar or member, the copy equals the original
// once changes have stopped and the connection has drained, wherever flow control interrupted.
// Changes that cross are not reconciled. The connection has no thread and never blocks; a peer
// is trusted with the entities on its connection, but not with its bytes.

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <bravik/Exception.h>
#include <zav/entity/Entity.h>
#include <zav/value/AttrLog.h>

namespace Zav {

/// A record that cannot be applied: malformed, too long, of an unknown or uncreatable type, or
/// refused by the entity. The connection is closed; what was applied before stays.
class StreamException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// A change of an entity that its adapter streams read-only: it stays local.
class ReadOnlyException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// How an entity is streamed on one connection.
struct StreamFlags {
  /// Changes of this end stay local, and raise `ReadOnlyException`.
  bool readOnly = false;
  /// Asks for a flow of marks only once a change has to wait. The connection keeps marks only
  /// then in any case, so both settings stream alike.
  bool flowOnDemand = false;
};

class Connection : public PtrInterface {
 public:
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  /// Takes over the socket, which must be connected; the connection closes it. `outputLimit` is
  /// what it holds for the socket before changes wait as marks instead.
  explicit Connection(int socket, std::size_t outputLimit = defaultOutputLimit);
  ~Connection() override;

  int fileDescriptor() const { return socket_; }

  /// Whether the connection has bytes or changes that wait for the socket to take them.
  bool wantsWrite() const;

  /// The changes that wait as marks: one per scalar and one per member key, however often each
  /// changed meanwhile.
  std::size_t marks() const;

  /// Announces the entity to the peer, sends it whole, then each change, for as long as the
  /// connection lasts. It holds the entity until then.
  void publish(Ptr<Entity> const& entity, StreamFlags flags = {});

  /// The peer's announcement of an entity of the same type and name updates `copy`: the first
  /// synchronisation removes what the peer no longer has.
  void subscribe(Ptr<Entity> const& copy, StreamFlags flags = {});

  /// The entity that an announcement that nobody subscribed to made, or null.
  Ptr<Entity> entity(Name const& name) const;

  /// Reads what has arrived and applies each whole record, then writes what it can. Never
  /// blocks. False once the peer has gone; raises `StreamException` on a bad record, after
  /// which the connection is closed.
  bool dispatch();

  /// The largest record that is sent or accepted.
  static constexpr std::size_t maxRecordBytes = 1 << 20;
  static constexpr std::size_t defaultOutputLimit = 1 << 16;

 private:
  // The adapter of one entity on this connection, and the observer that hands it the entity's
  // changes.
  class ZavNboAttrLogSa;
  class ZavNboAttrLogSaAdapter_;
  friend class ZavNboAttrLogSa;

  void receive();
  void apply(std::span<U8 const> frame);
  void applyCreation(U32 number, NboAttrLog::In& in);
  bool flush();
  void runPasses();
  /// Lets go of the adapters of children that have left.
  void reap();
  ZavNboAttrLogSa& adapterFor(Ptr<Entity> const& entity, StreamFlags flags, bool publishes,
                              U32 number);
  [[noreturn]] void fail(std::string const& why);

  /// The output of the record being made, emptied.
  NboAttrLog::Out& payload();

  /// Appends one whole record, or answers false, having written nothing, when the output is full.
  bool write(U8 kind, U8 whose, U32 number, AttributeId id, std::span<U8 const> payload);

  int socket_;
  std::size_t outputLimit_;
  bool open_ = true;
  std::vector<U8> input_;
  std::vector<U8> output_;
  std::size_t written_ = 0;  // of `output_`, already sent
  U32 nextNumber_ = 1;
  std::vector<std::unique_ptr<ZavNboAttrLogSa>> adapters_;
  std::map<U32, ZavNboAttrLogSa*> published_;                 // by the number this end gave
  std::map<U32, ZavNboAttrLogSa*> subscribed_;                // by the number the peer gave
  std::vector<std::pair<Ptr<Entity>, StreamFlags>> waiting_;  // subscriptions not yet announced
  std::map<Name, Ptr<Entity>> made_;
  std::set<U32> dropped_;  // children that an observer removed as they came
  Ptr<NboAttrLog::Out> payload_;
};

Ptr<Connection> connectionFactory(int socket,
                                  std::size_t outputLimit = Connection::defaultOutputLimit);

}  // namespace Zav
