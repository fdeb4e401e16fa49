#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <zav/log/Adapter.h>

namespace Zav {

namespace {

StreamedAttribute const* find(StreamLevel const& level, AttributeId id) {
  auto const found = std::ranges::find(level.attributes, id, &StreamedAttribute::id);
  return found == level.attributes.end() ? nullptr : &*found;
}

/// Holds a flag at a value for a scope, and then gives it back its earlier value.
class FlagScope {
 public:
  FlagScope(StreamAdapter& adapter, U32 bit, bool value)
      : adapter_(adapter), bit_(bit), earlier_(adapter.flag(bit)) {
    adapter_.flagIs(bit_, value);
  }
  FlagScope(FlagScope const&) = delete;
  FlagScope& operator=(FlagScope const&) = delete;
  ~FlagScope() { adapter_.flagIs(bit_, earlier_); }

 private:
  StreamAdapter& adapter_;
  U32 bit_;
  bool earlier_;
};

/// Empties an optional when the scope ends, however it ends.
template <typename T>
class ResetScope {
 public:
  explicit ResetScope(std::optional<T>& held) : held_(held) {}
  ResetScope(ResetScope const&) = delete;
  ResetScope& operator=(ResetScope const&) = delete;
  ~ResetScope() { held_.reset(); }

 private:
  std::optional<T>& held_;
};

}  // namespace

// ---- Flows

constinit AllocTrackTypeInfo NboAttrLog::FlowOut::zavAllocTrackTypeInfo_;

NboAttrLog::FlowOut::FlowOut(Ptr<Out> const&, Entity::ZavNboAttrLogSa& adapter, ConnectDesc const&,
                             bool, AttributeId start)
    : adapter_(adapter), attrId_(start) {}

void NboAttrLog::FlowOut::marksOfLevelIs(AttributeId start, StreamLevel const& level) {
  for (StreamedAttribute const& attribute : level.attributes) {
    auto const id = static_cast<U32>(attribute.id);
    if (attribute.isCollection) {
      zavHasSyncedIs(attribute.id, static_cast<U32>(start) > id);
      dirtyKeys_[attribute.id] = attribute.dirtyKeys();
    } else if (static_cast<U32>(start) <= id) {
      dirty_.insert(attribute.id);
    }
  }
}

void NboAttrLog::FlowOut::zavIsDirtyIs(AttributeId scalar, bool dirty) {
  if (dirty) {
    dirty_.insert(scalar);
  } else {
    dirty_.erase(scalar);
  }
}

bool NboAttrLog::FlowOut::zavHasSynced(AttributeId collection) const {
  auto const found = synced_.find(collection);
  return found == synced_.end() || found->second;
}

bool NboAttrLog::FlowOut::hasDirtyCollKeys() const {
  return std::ranges::any_of(dirtyKeys_, [](auto const& each) { return !each.second->empty(); });
}

void NboAttrLog::FlowOut::bookmarkIs(AttributeId collection, std::string key) {
  if (!bookmark_) bookmark_.emplace(collection, std::move(key));
}

std::optional<std::string> NboAttrLog::FlowOut::zavFlowOutBookmarkDeq(AttributeId collection) {
  if (!bookmark_ || bookmark_->first != collection) return std::nullopt;
  std::string key = std::move(bookmark_->second);
  bookmark_.reset();
  return key;
}

bool NboAttrLog::FlowOut::pendingAt(AttributeId id) const {
  if (dirty_.contains(id)) return true;
  if (auto const found = synced_.find(id); found != synced_.end() && !found->second) return true;
  auto const keys = dirtyKeys_.find(id);
  return keys != dirtyKeys_.end() && !keys->second->empty();
}

AttributeId NboAttrLog::FlowOut::nextPending(AttributeId from) const {
  std::set<AttributeId> ids(dirty_.begin(), dirty_.end());
  for (auto const& each : synced_) ids.insert(each.first);
  AttributeId earlier = 0;
  for (AttributeId const id : ids) {
    if (!pendingAt(id)) continue;
    if (id >= from) return id;
    if (earlier == 0) earlier = id;
  }
  return earlier;
}

std::size_t NboAttrLog::FlowOut::marks() const {
  std::size_t count = dirty_.size();
  for (auto const& each : dirtyKeys_) count += each.second->size();
  return count;
}

namespace {

/// An output's own writer. Whoever still holds it once the output has gone holds a writer of no
/// output.
class OutputWriter final : public NboAttrLog::Out {
 public:
  explicit OutputWriter(NboAttrLog::Demuxer& output) : output_(&output) {}

  bool hasSufficientBuffer() const override {
    return output_ != nullptr && output_->hasSufficientBuffer();
  }
  NboAttrLog::Demuxer* demuxer() const override { return output_; }
  void outputDel() { output_ = nullptr; }

 private:
  NboAttrLog::Demuxer* output_;
};

}  // namespace

NboAttrLog::Demuxer::Demuxer() : out_(allocate<OutputWriter>(*this)) {}

NboAttrLog::Demuxer::~Demuxer() { static_cast<OutputWriter&>(*out_).outputDel(); }

NboAttrLog::Out& NboAttrLog::Demuxer::payload() {
  out_->clear();
  return *out_;
}

// ---- The adapter's life

Ptr<Entity::ZavNboAttrLogSa> Entity::zavNboAttrLogSaIs(Zav_BitSet, U32,
                                                       Ptr<NboAttrLog::Out> const&) {
  return nullptr;
}

Entity::ZavNboAttrLogSa* Entity::zavNboAttrLogSa(NboAttrLog::Demuxer const* output) const {
  return output == nullptr ? nullptr : output->adapterOf(*this);
}

constinit AllocTrackTypeInfo Entity::ZavNboAttrLogSa::zavAllocTrackTypeInfo_;

Entity::ZavNboAttrLogSa::ZavNboAttrLogSa(Zav_BitSet flags, Ptr<Entity> const& entity, U32 number,
                                         NboAttrLog::Demuxer* output)
    : flags_(flags), number_(number), output_(output) {
  // A weak adapter hears when its entity goes, and then writes nothing; it hears nothing else.
  bool const weak = flag(AdapterFlags::weakReference);
  isWeakReferenceIs(weak);
  isRegisteredNotifieeIs(weak);
  notifierIs(entity);
}

Entity::ZavNboAttrLogSa::~ZavNboAttrLogSa() {
  if (forwarder_) {
    forwarder_->isRegisteredNotifieeIs(false);
    forwarder_->notifierIs(nullptr);
  }
}

Entity* Entity::ZavNboAttrLogSa::zavNotifierEntity() const {
  return static_cast<Entity*>(const_cast<PtrInterface*>(notifierObject()));
}

void Entity::ZavNboAttrLogSa::zavNotifieeForReactorIs(Ptr<NotifieeConst> const& forwarder) {
  if (forwarder == forwarder_) return;
  if (forwarder_) {
    forwarder_->isRegisteredNotifieeIs(false);
    forwarder_->notifierIs(nullptr);
  }
  forwarder_ = forwarder;
}

void Entity::ZavNboAttrLogSa::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) return;
  NotifieeConst::hasNotificationActiveIs(active);
  if (forwarder_) forwarder_->hasNotificationActiveIs(active);
}

void Entity::ZavNboAttrLogSa::flagIs(U32 bit, bool set) {
  flags_ = Zav_BitSet(set ? flags_.bits() | bit : flags_.bits() & ~bit);
}

void Entity::ZavNboAttrLogSa::zavDoZombieReactors(bool zombie) {
  if (zombie == zavMarkedForDeletion()) return;
  if (forwarder_ && forwarder_->zavMarkedForDeletion() != zombie) {
    forwarder_->isRegisteredNotifieeIs(!zombie);
    forwarder_->zavMarkedForDeletionIs(zombie);
  }
  zavMarkedForDeletionIs(zombie);
}

void Entity::ZavNboAttrLogSa::retire() {
  if (retired()) return;
  zavDoZombieReactors(true);
  for (auto const& [key, child] : std::exchange(children_, {})) child->retire();
  if (NboAttrLog::Demuxer* const output = std::exchange(output_, nullptr)) {
    output->adapterDel(*this);
  }
}

std::size_t Entity::ZavNboAttrLogSa::marks() const { return flow_ ? flow_->marks() : 0; }

Ptr<NboAttrLog::FlowOut> Entity::ZavNboAttrLogSa::flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                                            ConnectDesc const& connection,
                                                            bool flag, AttributeId start) {
  zavRawFlowOutIs(allocate<NboAttrLog::FlowOut>(out, *this, connection, flag, start));
  return flow_;
}

Ptr<Entity::ZavNboAttrLogSa> Entity::ZavNboAttrLogSa::cloneSa() const { return nullptr; }

std::span<AttributeId const> Entity::ZavNboAttrLogSa::attrIdsReqSync() const {
  static constexpr AttributeId none[] = {0};
  return none;
}

void Entity::ZavNboAttrLogSa::freeResyncState(Ptr<NboAttrLog::FlowOut> const& flow) {
  if (flow) flow->zavFlowOutBookmarkDeq(flow->attrId());
}

void Entity::ZavNboAttrLogSa::refuse(std::string const& why) { throw StreamException(why); }

// ---- Writing

bool Entity::ZavNboAttrLogSa::handlingFlowInFor(AttributeId id, std::string_view key) {
  if (!applying_ || applying_->first != id || applying_->second != key) return false;
  applying_.reset();
  return true;
}

bool Entity::ZavNboAttrLogSa::passesGate(StreamedAttribute const& attribute, std::string_view key) {
  if (flag(AdapterFlags::suspended) || retired()) return false;
  bool const fromPeer = flag(AdapterFlags::isActive);
  if (!fromPeer && handlingFlowInFor(attribute.id, key)) return false;
  flagIs(AdapterFlags::isActive, false);
  bool const able = !fromPeer && flag(AdapterFlags::outputEnabled) &&
                    !flag(AdapterFlags::outputBlocked | AdapterFlags::unconfirmed);
  if (!able || output_ == nullptr || zavNotifierEntity() == nullptr) return false;
  if (flag(AdapterFlags::readOnly) && !output_->convertedToWritable(*this, false)) {
    throw ReadOnlyException(std::string(attribute.name) + " is read-only");
  }
  flagIs(AdapterFlags::clearedOnWrite, false);
  return true;
}

template <typename Write, typename Mark>
Entity::ZavNboAttrLogSa::Outcome Entity::ZavNboAttrLogSa::decide(StreamedAttribute const& attribute,
                                                                 bool isMember, Write const& write,
                                                                 Mark const& mark) {
  bool const room = output_->hasSufficientBuffer();
  if (!flag(AdapterFlags::flowOnDemand)) {
    // Without a flow there is nothing to keep a mark in: the record goes at once.
    bool const now =
        !flow_ ||
        (isMember ? room && output_->prepareImmediateTransmission(*this, attribute.id, false)
                  : output_->prepareImmediateTransmission(*this, attribute.id, !room));
    if (!now) {
      mark(*flow_, true);
      return Outcome::marked;
    }
  } else if (!flag(AdapterFlags::inFlowOutPass) && !(room && !flag(AdapterFlags::queueWrites))) {
    Ptr<ZavNboAttrLogSa> const keep(this);
    if (!flow_) output_->createFlowOut(*this, ConnectDesc(), false, 0x7FFFFFFF);
    if (!flow_) return Outcome::skipped;
    // The pass resumes at the earliest of what waits.
    AttributeId const resume = flow_->attrId();
    flow_->attrIdIs(resume == 0 ? attribute.id : std::min(resume, attribute.id));
    mark(*flow_, true);
    return Outcome::marked;
  }
  write();
  if (flow_) mark(*flow_, false);
  return Outcome::written;
}

Entity::ZavNboAttrLogSa::Outcome Entity::ZavNboAttrLogSa::writeScalar(
    StreamedAttribute const& attribute) {
  if (!passesGate(attribute, {})) return Outcome::skipped;
  return decide(
      attribute,
      false,
      [&] {
        NboAttrLog::Out& out = output_->payload();
        attribute.writeValue(*zavNotifierEntity(), out);
        output_->recordIs(*this, attribute.id, out.bytes());
      },
      [&](NboAttrLog::FlowOut& flow, bool dirty) { flow.zavIsDirtyIs(attribute.id, dirty); });
}

Entity::ZavNboAttrLogSa::Outcome Entity::ZavNboAttrLogSa::writeMember(
    StreamedAttribute const& attribute, std::string const& key) {
  if (!passesGate(attribute, key)) return Outcome::skipped;
  return decide(
      attribute,
      true,
      [&] {
        if (attribute.isChildren) {
          childRecordOf(attribute, key);
        } else {
          recordOf(attribute, key);
        }
      },
      [&](NboAttrLog::FlowOut& flow, bool dirty) {
        auto& keys = flow.dirtyKeys(attribute.id);
        if (dirty) {
          keys.insert(key);
        } else {
          keys.erase(key);
        }
      });
}

// The record carries the member's state when it is written: a member that changed meanwhile goes
// with its latest value, and one that has gone as a removal.
void Entity::ZavNboAttrLogSa::recordOf(StreamedAttribute const& attribute, std::string const& key) {
  NboAttrLog::Out& out = output_->payload();
  bool const present = attribute.writeMember(*zavNotifierEntity(), key, out);
  output_->recordIs(*this, present ? attribute.id : -attribute.id, out.bytes());
}

// A child is announced by its parent's record, which names it and gives its adapter's number; its
// own adapter then sends it whole, and each change. A child that has left streams no more,
// whatever still holds it.
void Entity::ZavNboAttrLogSa::childRecordOf(StreamedAttribute const& attribute,
                                            std::string const& key) {
  Ptr<Entity> const child = attribute.childOf(*zavNotifierEntity(), key);
  auto const bound = children_.find({attribute.id, key});
  Ptr<ZavNboAttrLogSa> adapter = bound == children_.end() ? nullptr : bound->second;
  if (adapter && (!child || adapter->zavNotifierEntity() != child.get())) {
    retireChild(attribute.id, key);
    adapter = nullptr;
  }
  auto const* const name = reinterpret_cast<U8 const*>(key.data());
  if (!child) {
    output_->recordIs(*this, -attribute.id, {name, key.size()});
    return;
  }
  if (!adapter) {
    U32 const inherited =
        flags_.bits() & AdapterFlags::notificationBitMask & AdapterFlags::inheritedFlagsMask;
    adapter = child->zavNboAttrLogSaIs(Zav_BitSet(inherited), 1, output_->out());
    if (!adapter) refuse(std::string(child->fwkType()->name) + " cannot be streamed");
    output_->doFixChildFlags(*this, *adapter);
    children_[{attribute.id, key}] = adapter;
  }
  NboAttrLog::Out& out = output_->payload();
  out.put(adapter->entityId().number);
  std::vector<U8> payload(name, name + key.size());
  payload.insert(payload.end(), out.bytes().begin(), out.bytes().end());
  FlagScope const creating(*adapter, AdapterFlags::writingCreation, true);
  output_->recordIs(*this, attribute.id, payload);
}

StreamedAttribute const* Entity::ZavNboAttrLogSa::streamedAttribute(std::string_view) const {
  return nullptr;
}

void Entity::ZavNboAttrLogSa::childAttrLogIs(char const* attrName, Ptr<Entity> const& child) {
  Entity* const entity = zavNotifierEntity();
  StreamedAttribute const* const attribute = streamedAttribute(attrName);
  if (entity == nullptr || attribute == nullptr || !attribute->isChildren) {
    refuse(std::string("No children are streamed as ") + attrName);
  }
  if (!child) refuse(std::string("No child to announce in ") + attrName);
  std::string const key = StreamImpl::encode(child->name());
  if (child->parent() != entity || attribute->childOf(*entity, key) != child) {
    refuse("The entity does not hold " + std::string(child->name()) + " in " + attrName);
  }
  if (output_ != nullptr) childRecordOf(*attribute, key);
}

void Entity::ZavNboAttrLogSa::retireChild(AttributeId id, std::string const& key) {
  auto const bound = children_.find({id, key});
  if (bound == children_.end()) return;
  Ptr<ZavNboAttrLogSa> const child = bound->second;
  children_.erase(bound);
  child->retire();
}

void Entity::ZavNboAttrLogSa::zavOnAttribute(AttributeId, void const*) {}

bool Entity::ZavNboAttrLogSa::onAttributeOfLevel(AttributeId id, void const* key,
                                                 StreamLevel const& level) {
  StreamedAttribute const* const attribute = find(level, id);
  if (attribute == nullptr) return false;
  if (!attribute->isCollection) {
    writeScalar(*attribute);
  } else if (key != nullptr) {
    std::string bytes;
    attribute->encodeKey(key, bytes);
    writeMember(*attribute, bytes);
  }
  return true;
}

// ---- Passes

AttributeId Entity::ZavNboAttrLogSa::handleAttrFlowOut(AttributeId) { return 0; }

bool Entity::ZavNboAttrLogSa::continueFlowOut() const {
  return output_ != nullptr && output_->continueFlowOut();
}

AttributeId Entity::ZavNboAttrLogSa::passLevel(AttributeId id, StreamLevel const& level,
                                               BasePass basePass) {
  std::span<StreamedAttribute const> const own = level.attributes;
  if (own.empty()) return basePass(*this, id);
  FlagScope const pass(*this, AdapterFlags::inFlowOutPass, flow_ != nullptr);
  // What is left: nothing only when nothing waits, wherever the pass stopped.
  auto const resumeAt = [&](AttributeId from) { return flow_ ? flow_->nextPending(from) : 0; };
  if (id < own.front().id) {
    // The levels above answer what waits anywhere; what waits at this level or below is this
    // pass's to go on with.
    if (AttributeId const base = basePass(*this, id); base != 0 && base < own.front().id) {
      return base;
    }
    if (!continueFlowOut()) return resumeAt(own.front().id);
    id = own.front().id;
  }
  for (std::size_t each = 0; each != own.size(); ++each) {
    StreamedAttribute const& attribute = own[each];
    if (attribute.id < id) continue;
    bool const last = each + 1 == own.size();
    if (flow_) flow_->attrIdIs(attribute.id);
    if (attribute.isCollection) {
      bool const done = serializeColl(attribute);
      if (!done && (last || !continueFlowOut())) return attribute.id;
    } else if (flow_ && flow_->zavIsDirty(attribute.id)) {
      writeScalar(attribute);
    }
    if (!last && !continueFlowOut()) return resumeAt(own[each + 1].id);
  }
  return resumeAt(0);
}

bool Entity::ZavNboAttrLogSa::serializeColl(StreamedAttribute const& attribute) {
  if (flag(AdapterFlags::suspended) || retired()) return false;
  if (!flag(AdapterFlags::isActive) && applying_ && applying_->first == attribute.id) return false;
  bool const able = !flag(AdapterFlags::isActive) && flag(AdapterFlags::outputEnabled) &&
                    !flag(AdapterFlags::outputBlocked | AdapterFlags::unconfirmed);
  Entity* const entity = zavNotifierEntity();
  if (!able || output_ == nullptr || entity == nullptr) return true;
  if (flag(AdapterFlags::readOnly) && !output_->convertedToWritable(*this, false)) {
    throw ReadOnlyException(std::string(attribute.name) + " is read-only");
  }

  std::string key;
  if (!flow_) {
    std::optional<std::string> after;
    while (attribute.nextKey(*entity, after ? &*after : nullptr, key)) {
      writeMember(attribute, key);
      after = key;
    }
    return true;
  }
  NboAttrLog::FlowOut& flow = *flow_;
  if (!flow.syncSuppressed() && !flow.zavHasSynced(attribute.id)) {
    // An empty bookmark stands for a sweep that has begun and written nothing yet.
    std::optional<std::string> after = flow.zavFlowOutBookmarkDeq(attribute.id);
    if (!after) {
      output_->sendTransactionMarker(*this, attribute.id, Marker::begin);
      after.emplace();
    }
    while (attribute.nextKey(*entity, after->empty() ? nullptr : &*after, key)) {
      // A member whose record could not go out now is tried again where the sweep resumes.
      if (writeMember(attribute, key) != Outcome::written) {
        flow.bookmarkIs(attribute.id, std::move(*after));
        return false;
      }
      *after = key;
      if (!continueFlowOut()) {
        if (attribute.nextKey(*entity, &*after, key)) {
          flow.bookmarkIs(attribute.id, std::move(*after));
          return false;
        }
        flow.zavHasSyncedIs(attribute.id, true);
        output_->sendTransactionMarker(*this, attribute.id, Marker::end);
        return flow.dirtyKeys(attribute.id).empty();
      }
    }
  }
  if (flow.attrId() != attribute.id) return true;
  if (!flow.zavHasSynced(attribute.id)) {
    flow.zavHasSyncedIs(attribute.id, true);
    output_->sendTransactionMarker(*this, attribute.id, Marker::end);
  }
  return drainMarks(attribute);
}

bool Entity::ZavNboAttrLogSa::drainMarks(StreamedAttribute const& attribute) {
  // A written key leaves the set, and the drain goes on after it: the first key of all lies past
  // every bucket that the drain has emptied.
  DirtyKeys const& dirty = flow_->dirtyKeys(attribute.id);
  std::string key;
  std::optional<std::string> after;
  while (!dirty.empty()) {
    if (!dirty.nextKey(after ? &*after : nullptr, key)) {
      after.reset();  // a key marked behind the drain
      continue;
    }
    if (!continueFlowOut()) return false;
    if (writeMember(attribute, key) != Outcome::written) return false;
    after = key;
  }
  return true;
}

void Entity::ZavNboAttrLogSa::serializeOrphanOf(StreamLevel const& level) {
  Entity* const entity = zavNotifierEntity();
  if (output_ == nullptr || entity == nullptr) return;
  FlagScope const creating(*this, AdapterFlags::writingCreation, true);
  NboAttrLog::Out& out = output_->payload();
  out.put(static_cast<U32>(level.typeNames.size()));
  for (char const* name : level.typeNames) out.put(String(name));
  out.put(String(entity->name()));
  output_->creationRecordIs(*this, out.bytes());
}

void Entity::ZavNboAttrLogSa::doSerializeOrphan() { serializeOrphanOf({}); }

void Entity::ZavNboAttrLogSa::zavInstantiateSerialize() {
  if (output_ == nullptr) return;
  doSerializeOrphan();
  flowOutIs(output_->out(), ConnectDesc(), false, 0);
}

// ---- Receiving

namespace {

/// Tells the adapter the key of each member that a received record changes, before the change.
class KeyScope final : public ApplyScope {
 public:
  explicit KeyScope(std::function<void(std::string const&)> keyIs) : keyIs_(std::move(keyIs)) {}
  void keyIs(std::string const& key) override { keyIs_(key); }

 private:
  std::function<void(std::string const&)> keyIs_;
};

}  // namespace

void Entity::ZavNboAttrLogSa::doHandleAttrDeserialization(AttributeId id, bool, U32,
                                                          NboAttrLog::In&) {
  refuse("A record of attribute " + std::to_string(id) + ", which is not streamed");
}

bool Entity::ZavNboAttrLogSa::receiveLevel(AttributeId id, NboAttrLog::In& in,
                                           StreamLevel const& level) {
  if (id == std::numeric_limits<AttributeId>::min()) {
    refuse("A record of attribute " + std::to_string(id));
  }
  if (id == wrapperAttributeId || id == -wrapperAttributeId) return receiveWrapped(in, level);
  AttributeId const plain = id < 0 ? -id : id;
  StreamedAttribute const* const attribute = find(level, plain);
  if (attribute == nullptr) return false;
  if (flag(AdapterFlags::readOnlyProxy) && !output_->allowWriteFromReadOnlyRemote(*this, id)) {
    refuse(std::string("A record of ") + attribute->name + " from a read-only proxy");
  }
  Entity* const entity = zavNotifierEntity();
  if (entity == nullptr) return true;
  if (id < 0 && !attribute->isCollection) {
    refuse(std::string("A removal from ") + attribute->name + ", which is no collection");
  }
  {
    // What a reader or the entity refuses reaches the caller as it was raised, and nothing of
    // the record is applied after it.
    ResetScope const applied(applying_);
    if (attribute->isChildren) {
      receiveChild(*attribute, id < 0, in);
    } else if (attribute->isCollection) {
      KeyScope scope([&](std::string const& key) {
        applying_.emplace(plain, key);
        sweptIs(*attribute, key, id < 0);
      });
      attribute->applyMember(*entity, in, id < 0, scope);
    } else {
      applying_.emplace(plain, std::string());
      attribute->applyValue(*entity, in);
    }
  }
  if (in.remaining() != 0) refuse(std::string("A record of ") + attribute->name + " is too long");
  return true;
}

// The wrapper's payload: its length L and an offset O, 16 bits each, then attribute ids, 32 bits
// each, up to byte L of the payload. When the id that it stands for is positive, a 32-bit field
// follows, and then that record's own payload: the child's name and its adapter's number, which
// lies at byte O of the wrapper's payload unless O is 0.
bool Entity::ZavNboAttrLogSa::receiveWrapped(NboAttrLog::In& in, StreamLevel const& level) {
  std::span<U8 const> const payload = in.rest();
  NboAttrLog::In wrapper(payload);
  std::size_t const length = wrapper.nextU16();
  std::size_t const offset = wrapper.nextU16();
  auto const consumed = [&] { return payload.size() - wrapper.remaining(); };
  if (length > payload.size()) refuse("A wrapped record that runs past its record");
  std::optional<AttributeId> standsFor;
  while (consumed() < length) {
    auto const named = static_cast<AttributeId>(wrapper.nextU32());
    if (standsFor || named == std::numeric_limits<AttributeId>::min()) continue;
    StreamedAttribute const* const attribute = find(level, named < 0 ? -named : named);
    if (attribute != nullptr && attribute->isChildren) standsFor = named;
  }
  if (consumed() != length) refuse("A wrapped record whose ids run past its length");
  if (!standsFor) return false;  // for the levels above, and in the end the runtime
  if (*standsFor > 0) wrapper.nextU32();

  std::span<U8 const> own = wrapper.rest();
  std::vector<U8> joined;
  if (*standsFor > 0 && offset != 0) {
    NboAttrLog::In name(own);
    name.nextString();
    std::size_t const nameEnd = payload.size() - name.remaining();
    if (offset < nameEnd || offset > payload.size())
      refuse("A wrapped record's offset is outside it");
    joined.assign(own.begin(), own.end() - static_cast<std::ptrdiff_t>(name.remaining()));
    joined.insert(joined.end(),
                  payload.begin() + static_cast<std::ptrdiff_t>(offset),
                  payload.end());
    own = joined;
  }
  NboAttrLog::In unwrapped(own);
  in.nextBytes(in.remaining());
  return receiveLevel(*standsFor, unwrapped, level);
}

void Entity::ZavNboAttrLogSa::receiveChild(StreamedAttribute const& attribute, bool removal,
                                           NboAttrLog::In& in) {
  Entity& entity = *zavNotifierEntity();
  std::string const key = StreamImpl::encode(readField<Name>(in));
  applying_.emplace(attribute.id, key);
  sweptIs(attribute, key, removal);
  if (removal) {
    retireChild(attribute.id, key);
    attribute.removeMember(entity, key);
    applying_.reset();
    return;
  }
  EntityId const id{in.nextU32(), false};
  // An observer that raises as the child arrives has the child arrive all the same, and stream;
  // its error follows once the child has its adapter.
  std::exception_ptr observerError;
  Ptr<Entity> child;
  try {
    child = attribute.adoptChild(entity, key);
  } catch (...) {
    if (!raisedByObserver(std::current_exception())) throw;
    observerError = std::current_exception();
    child = attribute.childOf(entity, key);
  }
  bindChild(attribute, key, id, child);
  applying_.reset();
  if (observerError) raiseObserverError(observerError);
}

void Entity::ZavNboAttrLogSa::bindChild(StreamedAttribute const& attribute, std::string const& key,
                                        EntityId id, Ptr<Entity> const& child) {
  auto const bound = children_.find({attribute.id, key});
  if (child && bound != children_.end() && bound->second->entityId() == id &&
      bound->second->zavNotifierEntity() == child.get()) {
    return;  // announced again, by a sweep
  }
  retireChild(attribute.id, key);
  // An observer may have removed the child again at once: what the peer sends it is dropped.
  if (!child || attribute.childOf(*zavNotifierEntity(), key) != child) {
    output_->entityIdLost(id);
    return;
  }
  U32 const inherited =
      flags_.bits() & AdapterFlags::notificationBitMask & AdapterFlags::inheritedFlagsMask;
  Ptr<ZavNboAttrLogSa> const adapter =
      child->zavNboAttrLogSaIs(Zav_BitSet(inherited), 1, output_->out());
  if (!adapter) refuse(std::string(child->fwkType()->name) + " cannot be streamed");
  adapter->doEntityIdIs(id);
  output_->doFixChildFlags(*this, *adapter);
  children_[{attribute.id, key}] = adapter;
}

void Entity::ZavNboAttrLogSa::doHandleAttrTransaction(AttributeId id, Marker, U32,
                                                      NboAttrLog::FlowIn*) {
  refuse("A sweep of attribute " + std::to_string(id) + ", which is no collection");
}

void Entity::ZavNboAttrLogSa::sweptIs(StreamedAttribute const& attribute, std::string const& key,
                                      bool removal) {
  auto const open = sweeps_.find(attribute.id);
  if (open == sweeps_.end()) return;
  Sweep& sweep = open->second;
  Entity const& entity = *zavNotifierEntity();
  // A stale key has not been sent since the sweep began, and one that the collection lacks is
  // listed at most as a removal that was counted. The record is applied only after this.
  bool const stale = sweep.stale.erase(key) != 0;
  if (removal || (!stale && attribute.holds(entity, key))) ++sweep.repeats;
  if (sweep.repeats >= std::max(minimumRepeats, sweep.sent.size() / 2)) {
    keepSentMembers(sweep, attribute, entity);
    sweep.repeats = 0;
  }
  if (!removal) sweep.sent.push_back(key);
}

void Entity::ZavNboAttrLogSa::keepSentMembers(Sweep& sweep, StreamedAttribute const& attribute,
                                              Entity const& entity) {
  std::vector<std::string>& sent = sweep.sent;
  std::erase_if(sent, [&](std::string const& key) { return !attribute.holds(entity, key); });
  std::ranges::sort(sent);
  sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
}

bool Entity::ZavNboAttrLogSa::markerOfLevel(AttributeId id, Marker marker,
                                            StreamLevel const& level) {
  StreamedAttribute const* const attribute = find(level, id);
  if (attribute == nullptr || !attribute->isCollection) return false;
  Entity* const entity = zavNotifierEntity();
  if (entity == nullptr) return true;
  if (marker == Marker::begin) {
    // Only the first begin reads the collection, whose members the end then removes unless they
    // are sent again; so however many begins follow, each costs what was sent since the last.
    if (auto const open = sweeps_.find(id); open != sweeps_.end()) {
      // Of what was sent, only the members that the collection still holds are marked again.
      Sweep& sweep = open->second;
      for (std::string& key : sweep.sent) {
        if (attribute->holds(*entity, key)) sweep.stale.insert(std::move(key));
      }
      sweep.sent.clear();
      sweep.repeats = 0;
      return true;
    }
    std::set<std::string>& stale = sweeps_[id].stale;
    std::string key;
    for (std::string const* after = nullptr; attribute->nextKey(*entity, after, key);) {
      after = &*stale.insert(key).first;
    }
  } else if (marker == Marker::end) {
    // What the peer did not send since the sweep began, it no longer has. An observer that
    // raises as one member goes keeps none of the others from going: the first observer's error
    // follows once all have gone.
    auto const closed = sweeps_.extract(id);
    if (closed.empty()) return true;
    std::exception_ptr observerError;
    for (std::string const& key : closed.mapped().stale) {
      ResetScope const applied(applying_);
      applying_.emplace(id, key);
      try {
        if (attribute->isChildren) retireChild(id, key);
        attribute->removeMember(*entity, key);
      } catch (...) {
        if (!raisedByObserver(std::current_exception())) throw;
        if (!observerError) observerError = std::current_exception();
      }
    }
    if (observerError) raiseObserverError(observerError);
  }
  return true;
}

}  // namespace Zav

namespace Zav {

namespace {

bool streamsChildren(ZavType const& type, std::string_view attrName) {
  return std::ranges::any_of(type.attributes(), [&](ZavAttr const& attr) {
    return attr.owner == &type && attr.name == attrName && attr.flags == AttrFlags::ownedEntities;
  });
}

}  // namespace

// One entry serves every level: each announces the children of its own collections, and hands a
// name that it does not stream so to its base, whose descriptor has the entry when the base has
// children. A level without a base of that kind has nothing to announce.
void childAttrLogIs(ZavType const* type, char const* attrName, Ptr<Entity> const& child,
                    NboAttrLog::Demuxer* output) {
  if (type != nullptr && !streamsChildren(*type, attrName)) {
    if (ZavType const* const base = type->base; base != nullptr && base->childAttrLogIs) {
      base->childAttrLogIs(base, attrName, child, output);
    }
    return;
  }
  if (!child) throw StreamException(std::string("No child to announce in ") + attrName);
  Entity* const parent = child->parent();
  if (parent == nullptr) throw StreamException(std::string(child->name()) + " has no parent");
  Entity::ZavNboAttrLogSa* const adapter = parent->zavNboAttrLogSa(output);
  if (adapter == nullptr) {
    throw StreamException("The parent of " + std::string(child->name()) +
                          " is not streamed on that output");
  }
  adapter->childAttrLogIs(attrName, child);
}

}  // namespace Zav
