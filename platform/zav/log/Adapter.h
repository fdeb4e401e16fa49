#pragma once

// The stream adapter: one per entity and connection. It hears each change of the entity's
// streamed attributes and writes it as a record at once, or marks it in its flow when it has to
// wait; a flow-out pass later writes what is marked, and sends whole each collection that the
// peer has not yet got. It also applies the records that the peer sends.
//
// Invariants, per flow:
// - A scalar is dirty, or its latest value has been written.
// - A member's key is in its collection's dirty set, or the member's latest state has been
//   written. A key leaves the set only once its record is written.
// - A collection that is not yet synchronised holds at most one bookmark, its own: the last
//   member that its sweep wrote. The sweep resumes after it, in the collection's order, whatever
//   was added or removed meanwhile; its end marker goes out only once every member that the
//   collection then holds has been written since the begin marker.
// - A pass answers 0 only when nothing is marked and every collection is synchronised.
//
// While only one end changes a given scalar or member, the peer's copy equals the entity once
// changes have stopped and the output has drained. The change that a received record makes is
// the one change that is not sent back.
//
// Each level of an entity type that lists `Zav::streamAdapter()` has its adapter class,
// `T::ZavNboAttrLogSa` (a `Zav::StreamAdapterOf<T>`, <zav/log/AdapterOf.h>), derived from the
// adapter of the level above; it only names the level's attributes. All else is here, once.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <bravik/Exception.h>
#include <zav/entity/Entity.h>
#include <zav/entity/StreamModel.h>
#include <zav/value/AttrLog.h>

namespace Zav {

/// A change of an entity that its adapter streams read-only: it stays local.
class ReadOnlyException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// A record that cannot be applied: malformed, too long, of an unknown or uncreatable type, or
/// refused by the entity. The connection is closed; what was applied before stays. Also a
/// connection refused at once, on a descriptor that is not a stream socket.
class StreamException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// The bits of an adapter's flag set that the adapter reads or sets.
namespace AdapterFlags {
inline constexpr U32 startOnCreate = 0x2;
/// Changes stay local and raise `ReadOnlyException`.
inline constexpr U32 readOnly = 0x4;
/// Received records are refused.
inline constexpr U32 readOnlyProxy = 0x8;
/// The next change comes from the peer: nothing is written for it.
inline constexpr U32 isActive = 0x10;
inline constexpr U32 unconfirmed = 0x20;
/// The adapter does not keep its entity.
inline constexpr U32 weakReference = 0x40;
inline constexpr U32 outputBlocked = 0x100;
/// Nothing is written or marked, and no sweep makes progress.
inline constexpr U32 suspended = 0x2000;
/// Changes go out at once while the output has room, and the flow is made when one has to wait.
/// Without it the adapter always has a flow and asks the output before each record.
inline constexpr U32 flowOnDemand = 0x100000;
inline constexpr U32 inFlowOutPass = 0x400000;
inline constexpr U32 writingCreation = 0x2000000;
/// Nothing is written unless it is set.
inline constexpr U32 outputEnabled = 0x4000000;
/// With `flowOnDemand`, a change outside a pass is marked even when the output has room.
inline constexpr U32 queueWrites = 0x8000000;
inline constexpr U32 clearedOnWrite = 0x40000000;
/// The bits that the adapter's owner gives; the others are the output's, and stay when the
/// owner gives an existing adapter new flags.
inline constexpr U32 notificationBitMask = ~U32{0x5700000};
/// The bits that the adapter of a child takes from its parent's.
inline constexpr U32 inheritedFlagsMask = readOnly | readOnlyProxy | queueWrites;
}  // namespace AdapterFlags

/// The attribute under which an entity is announced to a peer: one of `Zav::Entity`'s own.
inline constexpr AttributeId announcementAttributeId = 136;
/// The attribute of a record that stands for another, named among the ids that it carries (and
/// its negation for a removal): one of `Zav::Entity`'s range that no entity streams.
inline constexpr AttributeId wrapperAttributeId = 144;

/// How records name an entity on one connection: by the number that one of the two ends gave.
struct EntityId {
  U32 number = 0;
  bool givenHere = false;  ///< by this end, or by the peer

  friend bool operator==(EntityId, EntityId) = default;
};

/// Where a flow's records go, beyond the output itself; this runtime has one place per output.
struct ConnectDesc {};

namespace NboAttrLog {

class Demuxer;

/// One adapter's changes that wait for one output: its marks, and where its next pass resumes.
class FlowOut : public PtrInterface {
 public:
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  FlowOut(Ptr<Out> const& out, Entity::ZavNboAttrLogSa& adapter, ConnectDesc const& connection,
          bool flag, AttributeId start);

  Entity::ZavNboAttrLogSa& adapter() const { return adapter_; }

  /// Sets the marks of one level's attributes as a flow from `start` has them.
  void marksOfLevelIs(AttributeId start, StreamLevel const& level);

  /// The attribute at which the next pass resumes; 0 for none.
  AttributeId attrId() const { return attrId_; }
  void attrIdIs(AttributeId id) { attrId_ = id; }

  bool zavIsDirty(AttributeId scalar) const { return dirty_.contains(scalar); }
  void zavIsDirtyIs(AttributeId scalar, bool dirty);

  bool zavHasSynced(AttributeId collection) const;
  void zavHasSyncedIs(AttributeId collection, bool synced) { synced_[collection] = synced; }

  /// The set of a streamed collection's dirty keys.
  DirtyKeys& dirtyKeys(AttributeId collection) { return *dirtyKeys_.at(collection); }
  bool hasDirtyCollKeys() const;
  bool hasDirtyAttributes() const { return !dirty_.empty() || hasDirtyCollKeys(); }

  /// Stores the collection's bookmark, unless the flow holds one.
  void bookmarkIs(AttributeId collection, std::string key);
  /// Takes the collection's bookmark back; none when the flow holds none of its own.
  std::optional<std::string> zavFlowOutBookmarkDeq(AttributeId collection);

  /// Collections not yet synchronised get only their end marker, with no sweep.
  bool syncSuppressed() const { return syncSuppressed_; }
  void syncSuppressedIs(bool suppressed) { syncSuppressed_ = suppressed; }

  /// The first attribute from `from` on that has something to send, then the first before it;
  /// 0 when there is nothing.
  AttributeId nextPending(AttributeId from) const;

  /// The marks that wait: one per dirty scalar and per dirty key.
  std::size_t marks() const;

 private:
  bool pendingAt(AttributeId id) const;

  Entity::ZavNboAttrLogSa& adapter_;
  AttributeId attrId_;
  std::set<AttributeId> dirty_;
  std::map<AttributeId, bool> synced_;
  std::map<AttributeId, std::unique_ptr<DirtyKeys>> dirtyKeys_;
  std::optional<std::pair<AttributeId, std::string>> bookmark_;
  bool syncSuppressed_ = false;
};

/// What this runtime has of a received transaction; nothing that the adapter reads.
class FlowIn {};

/// One output of the attribute log, with the adapters that write to it: what an adapter asks of
/// the connection. A connection implements it; so can a test.
class Demuxer {
 public:
  using Adapter = Entity::ZavNboAttrLogSa;
  enum class Marker : U8 { begin = 0, end = 2 };

  /// Whether the output takes another record now.
  virtual bool hasSufficientBuffer() const = 0;
  /// Whether a pass may write another record.
  virtual bool continueFlowOut() const = 0;
  /// Whether a change may go out at once; `wait` says that the output has no room for it.
  virtual bool prepareImmediateTransmission(Adapter& adapter, AttributeId id, bool wait) = 0;
  /// Gives the adapter a flow, from which passes write later.
  virtual void createFlowOut(Adapter& adapter, ConnectDesc const& connection, bool flag,
                             AttributeId start) = 0;
  /// Appends the record of a change, whose id is negated for a removal.
  virtual void recordIs(Adapter& adapter, AttributeId id, std::span<U8 const> payload) = 0;
  /// Appends the record that announces the adapter's entity.
  virtual void creationRecordIs(Adapter& adapter, std::span<U8 const> payload) = 0;
  virtual void sendTransactionMarker(Adapter& adapter, AttributeId id, Marker marker) = 0;
  /// Takes over an adapter that was made for this output; it streams until it is retired.
  virtual void adapterIs(Ptr<Adapter> const& adapter) = 0;
  /// Lets go of a retired adapter.
  virtual void adapterDel(Adapter& adapter) = 0;
  /// The entity's adapter for this output, or null.
  virtual Adapter* adapterOf(Entity const& entity) const = 0;
  /// Records of that entity that still arrive are dropped.
  virtual void entityIdLost(EntityId id) = 0;
  /// Gives a child's new adapter what its parent's has of the output: flags, number and flow.
  virtual void doFixChildFlags(Adapter& parent, Adapter& child) = 0;

  /// Whether a read-only adapter may write after all.
  virtual bool convertedToWritable(Adapter&, bool) { return false; }
  /// Whether a read-only proxy accepts a received record.
  virtual bool allowWriteFromReadOnlyRemote(Adapter&, AttributeId) { return false; }

  /// Scratch for the payload of one record, emptied.
  Out& payload();

  /// The writer of this output's records, by which an entity finds its adapter for the output.
  /// It answers `hasSufficientBuffer()` for the output while the output lasts, and names it.
  Ptr<Out> const& out() const { return out_; }

 protected:
  Demuxer();
  ~Demuxer();

 private:
  Ptr<Out> out_;
};

/// The output that `out` writes for, or null.
inline Demuxer* demuxerOf(Ptr<Out> const& out) { return out ? out->demuxer() : nullptr; }

}  // namespace NboAttrLog

/// The adapter's runtime part, at the root of every level's adapter: the flag set, the entity,
/// its id on the output, the output and the flow; and the one implementation of writing, passes,
/// receiving, markers, the creation record and the adapter's life.
class Entity::ZavNboAttrLogSa : public PtrInterface::NotifieeConst {
 public:
  static AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  using Marker = NboAttrLog::Demuxer::Marker;
  using Level = StreamLevel;
  using FlowOut = NboAttrLog::FlowOut;

  ~ZavNboAttrLogSa() override;

  Zav_BitSet flags() const { return flags_; }
  void flagsIs(Zav_BitSet flags) { flags_ = flags; }
  bool flag(U32 bit) const { return (flags_.bits() & bit) != 0; }
  void flagIs(U32 bit, bool set);

  U32 number() const { return number_; }
  EntityId entityId() const { return entityId_; }
  void doEntityIdIs(EntityId id) { entityId_ = id; }

  /// The output, or null once it has let go of the adapter.
  NboAttrLog::Demuxer* nboAttrLogOut() const { return output_; }
  NboAttrLog::FlowOut* flowOut() const { return flow_.get(); }
  Ptr<NboAttrLog::FlowOut> const& zavRawFlowOut() const { return flow_; }
  void zavRawFlowOutIs(Ptr<NboAttrLog::FlowOut> const& flow) { flow_ = flow; }
  void flowOutDel() { flow_ = nullptr; }

  Entity* zavNotifierEntity() const;

  /// The observer that hands the adapter its entity's changes.
  NotifieeConst* zavNotifieeForReactor() const { return forwarder_.get(); }

  /// Switched off, the adapter hears none of the entity's changes, and so writes and marks none
  /// of them; its forwarding observer follows, and the adapter follows its forwarding observer.
  void hasNotificationActiveIs(bool active) override;
  void zavNotifieeForReactorIs(Ptr<NotifieeConst> const& forwarder);

  /// Runs one pass of the flow from `id`, while the output lets it, and answers the attribute at
  /// which the next pass resumes, or 0 when nothing is left.
  virtual AttributeId handleAttrFlowOut(AttributeId id);

  /// Drops the bookmark of the collection at which the flow stands.
  virtual void freeResyncState(Ptr<NboAttrLog::FlowOut> const& flow);

  /// Writes the record that announces the entity.
  virtual void doSerializeOrphan();

  /// Makes the entity on the peer: announces it, and gives the adapter a flow that sends all of
  /// it, every collection whole.
  void zavInstantiateSerialize();

  /// Applies one received record; `flag` and `number` are the output's. A value that its reader
  /// or the entity refuses raises that error as it was raised, `RangeException` with its text.
  virtual void doHandleAttrDeserialization(AttributeId id, bool flag, U32 number,
                                           NboAttrLog::In& in);

  /// Applies a received marker: at the begin of a collection's sweep every member is marked, and
  /// at its end each member that is still marked is removed.
  virtual void doHandleAttrTransaction(AttributeId id, Marker marker, U32 number,
                                       NboAttrLog::FlowIn* flow);

  /// Makes and keeps the adapter's flow: each collection whose id is below `start` counts as
  /// synchronised, and each scalar from `start` on is dirty.
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                             ConnectDesc const& connection, bool flag,
                                             AttributeId start);

  /// A new adapter of the entity on the same output, with number 1 and the owner's flags.
  virtual Ptr<ZavNboAttrLogSa> cloneSa() const;

  /// The collections that a new peer gets whole, ending with 0.
  virtual std::span<AttributeId const> attrIdsReqSync() const;

  /// A zombie writes nothing and hears nothing; `false` revives it.
  virtual void zavDoZombieReactors(bool zombie);

  /// A change of an attribute of the entity, from the forwarding observer; `key` is null for a
  /// scalar, and for a collection as a whole, which is not streamed.
  virtual void zavOnAttribute(AttributeId id, void const* key);

  /// Whether the change of `id` (at `key`, in its attribute-log form) is the one that the record
  /// being applied makes; true only once.
  bool handlingFlowInFor(AttributeId id, std::string_view key = {});

  /// Announces a child of the entity, which the collection `attrName` holds, with the adapter
  /// that it has on the output or a new one, which then streams it.
  void childAttrLogIs(char const* attrName, Ptr<Entity> const& child);

  /// The streamed attribute of that name, of the adapter's level or one above; null for none.
  virtual StreamedAttribute const* streamedAttribute(std::string_view name) const;

  /// Stops streaming at once, with every child; the output lets go of it later.
  void retire();
  bool retired() const { return zavMarkedForDeletion(); }

  /// Whether a pass may write another record.
  bool continueFlowOut() const;

  /// The marks that the flow holds.
  std::size_t marks() const;

 protected:
  ZavNboAttrLogSa(Zav_BitSet flags, Ptr<Entity> const& entity, U32 number,
                  NboAttrLog::Demuxer* output);

  // The one implementation, for each level's own attributes. Each answers false, having done
  // nothing, for an attribute that is not the level's.
  using BasePass = AttributeId (*)(ZavNboAttrLogSa& adapter, AttributeId id);
  /// The pass of the levels above runs first, while `id` lies below the level's attributes.
  AttributeId passLevel(AttributeId id, Level const& level, BasePass basePass);
  bool receiveLevel(AttributeId id, NboAttrLog::In& in, Level const& level);
  bool markerOfLevel(AttributeId id, Marker marker, Level const& level);
  bool onAttributeOfLevel(AttributeId id, void const* key, Level const& level);
  /// Writes the creation record with the level's type names.
  void serializeOrphanOf(Level const& level);

  /// A record that cannot be applied.
  [[noreturn]] static void refuse(std::string const& why);

 private:
  /// What became of a change: it went out, it waits as a mark, or it is not for this output.
  enum class Outcome { written, marked, skipped };

  Outcome writeScalar(StreamedAttribute const& attribute);
  Outcome writeMember(StreamedAttribute const& attribute, std::string const& key);
  /// The gate that every write passes; true when the change is to be decided.
  bool passesGate(StreamedAttribute const& attribute, std::string_view key);
  /// Writes now, or marks; `write` makes the record.
  template <typename Write, typename Mark>
  Outcome decide(StreamedAttribute const& attribute, bool isMember, Write const& write,
                 Mark const& mark);
  void recordOf(StreamedAttribute const& attribute, std::string const& key);
  void childRecordOf(StreamedAttribute const& attribute, std::string const& key);
  /// The sweep of one collection: true when nothing of it is left to send for now.
  bool serializeColl(StreamedAttribute const& attribute);
  /// Writes the collection's marked members while the pass may; true once none is left.
  bool drainMarks(StreamedAttribute const& attribute);
  void receiveChild(StreamedAttribute const& attribute, bool removal, NboAttrLog::In& in);
  /// A record that stands for one of a list of ids: applied as the record of the first of them
  /// that names a collection of the level's children. False when none does.
  bool receiveWrapped(NboAttrLog::In& in, Level const& level);
  /// Streams the child that a received record holds, under the peer's number.
  void bindChild(StreamedAttribute const& attribute, std::string const& key, EntityId id,
                 Ptr<Entity> const& child);
  void retireChild(AttributeId id, std::string const& key);
  /// The peer sends the member of `key` again, or its removal, during a sweep of the collection.
  void sweptIs(StreamedAttribute const& attribute, std::string const& key, bool removal);

  Zav_BitSet flags_;
  U32 number_;
  EntityId entityId_;
  NboAttrLog::Demuxer* output_;
  Ptr<NboAttrLog::FlowOut> flow_;
  Ptr<NotifieeConst> forwarder_;
  // The change that the record being applied makes.
  std::optional<std::pair<AttributeId, std::string>> applying_;
  // Of each collection whose sweep is being received: the members not yet sent again, and those
  // sent since the sweep began, so that a sweep that begins again marks every member anew with
  // work that follows what was received, not what the collection holds. The keys sent are listed
  // as they come. A key that the list may hold already, or that leaves the collection, is counted,
  // and once they make half the list it is made again of the members that it names, each once: so
  // the list follows the members, however often a sweep that never ends sends each, and a first
  // synchronisation, whose keys are all new, never has it made again.
  struct Sweep {
    std::set<std::string> stale;
    std::vector<std::string> sent;
    std::size_t repeats = 0;
  };
  static constexpr std::size_t minimumRepeats = 1024;
  /// Keeps on the list of the sweep's keys sent the members that it names, each once.
  static void keepSentMembers(Sweep& sweep, StreamedAttribute const& attribute,
                              Entity const& entity);
  std::map<AttributeId, Sweep> sweeps_;
  // The adapters of the children that this one announced or received, by collection and name.
  std::map<std::pair<AttributeId, std::string>, Ptr<ZavNboAttrLogSa>> children_;

  friend class NboAttrLog::FlowOut;
};

/// The adapter at the root of every level's.
using StreamAdapter = Entity::ZavNboAttrLogSa;

/// What the runtime calls, through the descriptor of a child's parent, to have the parent's
/// adapter on `output` announce the child. Raises `StreamException` for a child without a parent
/// or whose parent does not stream on that output.
void childAttrLogIs(ZavType const* type, char const* attrName, Ptr<Entity> const& child,
                    NboAttrLog::Demuxer* output);

}  // namespace Zav
