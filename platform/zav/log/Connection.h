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
#include <span>
#include <string>
#include <vector>

#include <zav/log/Adapter.h>

namespace Zav {

/// How an entity is streamed on one connection.
struct StreamFlags {
  /// For a copy that this end subscribes: its changes stay local, and raise `ReadOnlyException`.
  bool readOnly = false;
  /// Changes go out at once while the output has room, and the adapter gets a flow of marks only
  /// once one has to wait. Without it, the adapter keeps a flow from the start. Both stream alike.
  bool flowOnDemand = false;
};

/// One peer process, over a connected stream socket: the entities that this end publishes to it
/// and those that it publishes here.
class Connection : public PtrInterface, private NboAttrLog::Demuxer {
 public:
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  /// Takes over the socket, which must be connected; the connection closes it. `outputLimit` is
  /// what it holds for the socket before changes wait as marks instead. A descriptor that is not
  /// a stream socket is refused with `StreamException` and left as it was.
  explicit Connection(int socket, std::size_t outputLimit = defaultOutputLimit);
  ~Connection() override;

  int fileDescriptor() const { return socket_; }

  /// Whether the connection has bytes or changes that wait for the socket to take them.
  bool wantsWrite() const;

  /// The changes that wait as marks: one per scalar and one per member key, however often each
  /// changed meanwhile.
  std::size_t marks() const;

  /// Announces the entity to the peer, sends it whole, then each change, for as long as the
  /// connection lasts. It holds the entity until then. Refuses, with `StreamException`, read-only
  /// flags, and a child, which only its parent announces.
  void publish(Ptr<Entity> const& entity, StreamFlags flags = {});

  /// The peer's announcement of an entity of the same type and name updates `copy`: the first
  /// synchronisation removes what the peer no longer has.
  void subscribe(Ptr<Entity> const& copy, StreamFlags flags = {});

  /// The entity that an announcement that nobody subscribed to made, or null.
  Ptr<Entity> entity(Name const& name) const;

  /// Reads what has arrived and applies each whole record, then writes what it can. Never
  /// blocks. False once the peer has gone; raises `StreamException` on a bad record, after
  /// which the connection is closed.
  ///
  /// An error that an observer of an entity raises while a record is applied reaches the caller
  /// as it was raised, and the connection stays open, whatever the error's type: a
  /// `StreamException` from another connection, which the handler dispatched or published on,
  /// is the observer's too. That record is applied, once, and those after it wait in the
  /// connection, not in the socket, for the next call, which applies them first. So a caller
  /// that catches such an error dispatches again, without waiting for the descriptor; after a
  /// `StreamException`, that call tells whose it was by answering false if this one closed.
  ///
  /// A call that passes an observer's error on has first written what it could, as one that
  /// raises nothing does: however often handlers raise, this end's changes go out as the socket
  /// takes them. Should writing close the connection meanwhile, the connection's own
  /// `StreamException` is raised instead of the observer's error.
  ///
  /// A handler that calls `dispatch()` of the connection whose record it hears is answered at
  /// once, with true, and nothing is read or written: the dispatch that runs the handler goes on
  /// where it is, with the records after the handler's, and then writes what the handler changed.
  bool dispatch();

  /// The largest record that is sent or accepted.
  static constexpr std::size_t maxRecordBytes = 1 << 20;
  static constexpr std::size_t defaultOutputLimit = 1 << 16;

 private:
  // What the adapters ask of their output.
  bool hasSufficientBuffer() const override;
  bool continueFlowOut() const override { return hasSufficientBuffer(); }
  bool prepareImmediateTransmission(Adapter& adapter, AttributeId id, bool wait) override;
  void createFlowOut(Adapter& adapter, ConnectDesc const& connection, bool flag,
                     AttributeId start) override;
  void recordIs(Adapter& adapter, AttributeId id, std::span<U8 const> payload) override;
  void creationRecordIs(Adapter& adapter, std::span<U8 const> payload) override;
  void sendTransactionMarker(Adapter& adapter, AttributeId id, Marker marker) override;
  void adapterIs(Ptr<Adapter> const& adapter) override;
  void adapterDel(Adapter& adapter) override;
  Adapter* adapterOf(Entity const& entity) const override;
  void entityIdLost(EntityId id) override;
  void doFixChildFlags(Adapter& parent, Adapter& child) override;

  void receive();
  /// Runs the passes and writes, while the socket takes what they write.
  void send();
  void applyWholeRecords();
  void apply(std::span<U8 const> frame);
  void applyCreation(U32 number, NboAttrLog::In& in);
  bool flush();
  void runPasses();
  /// Lets go of the adapters that have retired.
  void reap();
  /// The entity's adapter, numbered by this end or by the peer.
  Adapter& adapterFor(Ptr<Entity> const& entity, StreamFlags flags, EntityId id);
  [[noreturn]] void fail(std::string const& why);
  /// Whether the entity of that number was announced and has gone since: its records are dropped.
  bool gone(EntityId id) const;
  void peerNumberIs(U32 number);

  /// Appends one whole record.
  void write(U8 kind, EntityId id, AttributeId attribute, std::span<U8 const> payload);

  int socket_;
  std::size_t outputLimit_;
  bool open_ = true;
  bool dispatching_ = false;
  std::vector<U8> input_;
  std::vector<U8> output_;
  std::size_t written_ = 0;  // of `output_`, already sent
  U32 nextNumber_ = 1;
  std::vector<Ptr<Adapter>> adapters_;                        // in the order of their passes
  std::map<Entity const*, Adapter*> byEntity_;                // those that stream
  std::map<U32, Adapter*> published_;                         // by the number that this end gave
  std::map<U32, Adapter*> subscribed_;                        // by the number that the peer gave
  std::vector<std::pair<Ptr<Entity>, StreamFlags>> waiting_;  // subscriptions not yet announced
  std::map<Name, Ptr<Entity>> made_;
  // The largest number that the peer announced.
  U32 peerNumbers_ = 0;
};

Ptr<Connection> connectionFactory(int socket,
                                  std::size_t outputLimit = Connection::defaultOutputLimit);

}  // namespace Zav
