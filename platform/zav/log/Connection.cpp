#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include <boost/endian/conversion.hpp>

#include <zav/log/Connection.h>

// The wire, in network byte order: each record is a 32-bit length and then that many bytes,
//   kind (8 bits) | whose (8 bits) | entity number (32) | attribute id (signed 32) | payload
// `whose` says which end gave the number: 1 the sender of the record, 2 its receiver. A record's
// payload is the attribute-log form of the key and the value (a removal has the negated id and
// the key alone; a member that holds its key has the value alone). An announcement has the
// attribute 136, and its payload is a count, the type names from the adapter's level up, and the
// entity's name.

namespace Zav {
namespace {

enum Kind : U8 { memberOrValue = 1, sweepBegins = 2, sweepEnds = 3, announcement = 4 };
enum Whose : U8 { sendersNumber = 1, receiversNumber = 2 };

constexpr std::size_t headerBytes = 1 + 1 + 4 + 4;
constexpr std::size_t lengthBytes = 4;
constexpr U32 maxTypeNames = 16;

U32 loadU32(U8 const* at) { return boost::endian::load_big_u32(at); }

}  // namespace

constinit AllocTrackTypeInfo Connection::zavAllocTrackTypeInfo_;

// ---- The connection

namespace {

// On anything else every dispatch would fail as if the peer had gone, and say nothing of why.
int streamSocket(int socket) {
  int type = 0;
  socklen_t length = sizeof type;
  std::string const what =
      "A connection needs a stream socket, and descriptor " + std::to_string(socket) + " is ";
  if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0) {
    if (type == SOCK_STREAM) return socket;
    throw StreamException(what + "a socket of another type");
  }
  if (errno == ENOTSOCK) throw StreamException(what + "not a socket");
  if (errno == EBADF) throw StreamException(what + "not open");
  throw StreamException(what + "unusable: " + std::strerror(errno));
}

}  // namespace

Connection::Connection(int socket, std::size_t outputLimit)
    : socket_(streamSocket(socket)), outputLimit_(outputLimit) {}

Connection::~Connection() {
  // An adapter that someone else still holds writes nothing more.
  for (Ptr<Adapter> const& adapter : std::exchange(adapters_, {})) adapter->retire();
  if (socket_ >= 0) ::close(socket_);
}

void Connection::write(U8 kind, EntityId id, AttributeId attribute, std::span<U8 const> payload) {
  std::size_t const frame = lengthBytes + headerBytes + payload.size();
  if (frame > maxRecordBytes) throw StreamException("A record is too long to be sent");
  if (written_ == output_.size()) {
    output_.clear();
    written_ = 0;
  }
  std::size_t const at = output_.size();
  output_.resize(at + frame);
  U8* const bytes = output_.data() + at;
  boost::endian::store_big_u32(bytes, static_cast<U32>(frame - lengthBytes));
  bytes[4] = kind;
  bytes[5] = id.givenHere ? sendersNumber : receiversNumber;
  boost::endian::store_big_u32(bytes + 6, id.number);
  boost::endian::store_big_s32(bytes + 10, attribute);
  if (!payload.empty())
    std::memcpy(bytes + lengthBytes + headerBytes, payload.data(), payload.size());
}

// Each record goes whole into the output while it holds less than its limit, so the output holds
// at most the limit, one record, and the markers of a sweep.
bool Connection::hasSufficientBuffer() const {
  return open_ && output_.size() - written_ < outputLimit_;
}

bool Connection::prepareImmediateTransmission(Adapter&, AttributeId, bool wait) {
  return !wait && hasSufficientBuffer();
}

void Connection::createFlowOut(Adapter& adapter, ConnectDesc const& connection, bool flag,
                               AttributeId start) {
  if (adapter.flowOut() == nullptr) adapter.flowOutIs(out(), connection, flag, start);
}

void Connection::recordIs(Adapter& adapter, AttributeId id, std::span<U8 const> payload) {
  write(memberOrValue, adapter.entityId(), id, payload);
}

void Connection::creationRecordIs(Adapter& adapter, std::span<U8 const> payload) {
  write(announcement, adapter.entityId(), announcementAttributeId, payload);
}

void Connection::sendTransactionMarker(Adapter& adapter, AttributeId id, Marker marker) {
  write(marker == Marker::begin ? sweepBegins : sweepEnds, adapter.entityId(), id, {});
}

void Connection::adapterIs(Ptr<Adapter> const& adapter) {
  adapters_.push_back(adapter);
  byEntity_[adapter->zavNotifierEntity()] = adapter.get();
}

void Connection::adapterDel(Adapter& adapter) {
  if (auto const found = byEntity_.find(adapter.zavNotifierEntity());
      found != byEntity_.end() && found->second == &adapter) {
    byEntity_.erase(found);
  }
  EntityId const id = adapter.entityId();
  auto& byNumber = id.givenHere ? published_ : subscribed_;
  if (auto const found = byNumber.find(id.number);
      found != byNumber.end() && found->second == &adapter) {
    byNumber.erase(found);
  }
}

Connection::Adapter* Connection::adapterOf(Entity const& entity) const {
  auto const found = byEntity_.find(&entity);
  return found == byEntity_.end() ? nullptr : found->second;
}

void Connection::entityIdLost(EntityId id) {
  if (!id.givenHere) peerNumberIs(id.number);
}

// Both ends number their entities upwards and never again, so what has gone is what lies below
// the next number and streams no more: the connection keeps no record of what once existed.
bool Connection::gone(EntityId id) const {
  if (id.number == 0) return false;
  if (id.givenHere) return id.number < nextNumber_ && !published_.contains(id.number);
  return id.number <= peerNumbers_ && !subscribed_.contains(id.number);
}

void Connection::peerNumberIs(U32 number) { peerNumbers_ = std::max(peerNumbers_, number); }

// A child's adapter streams as its parent's does. One that this end announces gets a number and a
// flow that sends it whole; one that the peer announced has the peer's number.
void Connection::doFixChildFlags(Adapter& parent, Adapter& child) {
  U32 const runtime = AdapterFlags::outputEnabled | AdapterFlags::flowOnDemand;
  child.flagsIs(Zav_BitSet((child.flags().bits() & ~runtime) | (parent.flags().bits() & runtime)));
  if (child.entityId().number == 0) {
    U32 const number = nextNumber_++;
    child.doEntityIdIs({number, true});
    published_[number] = &child;
    child.flowOutIs(out(), ConnectDesc(), false, 0);
  } else {
    if (subscribed_.contains(child.entityId().number)) fail("A child announced twice");
    subscribed_[child.entityId().number] = &child;
    peerNumberIs(child.entityId().number);
    if (!child.flag(AdapterFlags::flowOnDemand)) {
      child.flowOutIs(out(), ConnectDesc(), false, 0x7FFFFFFF);
    }
  }
}

std::size_t Connection::marks() const {
  std::size_t count = 0;
  for (Ptr<Adapter> const& adapter : adapters_) {
    if (!adapter->retired()) count += adapter->marks();
  }
  return count;
}

bool Connection::wantsWrite() const {
  if (!open_) return false;
  if (written_ < output_.size()) return true;
  return std::ranges::any_of(adapters_, [](Ptr<Adapter> const& adapter) {
    NboAttrLog::FlowOut const* const flow = adapter->flowOut();
    return !adapter->retired() && flow != nullptr && flow->nextPending(0) != 0;
  });
}

Connection::Adapter& Connection::adapterFor(Ptr<Entity> const& entity, StreamFlags flags,
                                            EntityId id) {
  U32 bits = AdapterFlags::outputEnabled;
  if (flags.readOnly) bits |= AdapterFlags::readOnly;
  if (flags.flowOnDemand) bits |= AdapterFlags::flowOnDemand;
  Ptr<Adapter> const adapter =
      entity ? entity->zavNboAttrLogSaIs(Zav_BitSet(bits), id.number, out()) : nullptr;
  if (!adapter || adapter->entityId().number != 0) {
    throw StreamException(
        std::string(entity ? entity->fwkType()->name : "Nothing") +
        (adapter ? " is streamed on this connection already" : " cannot be streamed"));
  }
  adapter->flagsIs(Zav_BitSet(bits));  // the output's bits too
  adapter->doEntityIdIs(id);
  (id.givenHere ? published_ : subscribed_)[id.number] = adapter.get();
  return *adapter;
}

// A read-only entity would keep to itself even what announces it, so the peer would never get it;
// a child is announced by its parent's record alone, which names it in the parent.
void Connection::publish(Ptr<Entity> const& entity, StreamFlags flags) {
  if (flags.readOnly) {
    throw StreamException("An entity that this end publishes cannot be read-only");
  }
  if (entity && entity->parent() != nullptr) {
    throw StreamException(std::string(entity->fullName()) +
                          " is a child: it streams with its parent");
  }
  adapterFor(entity, flags, {nextNumber_++, true}).zavInstantiateSerialize();
}

void Connection::subscribe(Ptr<Entity> const& copy, StreamFlags flags) {
  if (!copy || !copy->zavHasAttrLogInterface()) {
    throw StreamException(std::string(copy ? copy->fwkType()->name : "Nothing") +
                          " cannot be streamed");
  }
  waiting_.emplace_back(copy, flags);
}

Ptr<Entity> Connection::entity(Name const& name) const {
  auto const found = made_.find(name);
  return found == made_.end() ? nullptr : found->second;
}

bool Connection::dispatch() {
  if (!open_) return false;
  // The outer dispatch stands inside a record of the input, and its passes walk the adapters.
  if (dispatching_) return true;
  Ptr<Connection> const keep(this);  // a handler may drop the last reference to it
  dispatching_ = true;
  struct Dispatching {
    bool& flag;
    ~Dispatching() { flag = false; }
  } const dispatching{dispatching_};
  // An observer's error, of whatever type, is the caller's and leaves the connection open. It
  // waits until what this end has to send is written: a handler that raises at every arriving
  // record would otherwise keep this end from ever sending.
  std::exception_ptr observerError;
  try {
    try {
      receive();
    } catch (...) {
      if (!raisedByObserver(std::current_exception())) throw;
      observerError = std::current_exception();
    }
    send();
  } catch (StreamException const&) {
    // The connection's own error, which outweighs an observer's: the caller learns why it closed.
    open_ = false;
    throw;
  }
  if (observerError) raiseObserverError(observerError);
  return open_;
}

void Connection::send() {
  do {
    runPasses();
  } while (flush() && wantsWrite() && written_ == output_.size());
  reap();
}

void Connection::fail(std::string const& why) {
  open_ = false;
  throw StreamException(why);
}

// Each adapter with something marked runs passes while the output has room. A pass may add the
// adapters of children, which then pass in turn.
void Connection::runPasses() {
  for (std::size_t each = 0; each != adapters_.size(); ++each) {
    Ptr<Adapter> const adapter = adapters_[each];
    while (!adapter->retired() && adapter->flowOut() != nullptr) {
      NboAttrLog::FlowOut& flow = *adapter->flowOut();
      if (flow.attrId() == 0) flow.attrIdIs(flow.nextPending(0));
      if (flow.attrId() == 0) {
        if (adapter->flag(AdapterFlags::flowOnDemand)) adapter->flowOutDel();
        break;
      }
      if (!continueFlowOut()) return;
      flow.attrIdIs(adapter->handleAttrFlowOut(flow.attrId()));
    }
  }
}

void Connection::reap() {
  std::erase_if(adapters_, [](Ptr<Adapter> const& adapter) { return adapter->retired(); });
}

bool Connection::flush() {
  bool sent = false;
  while (written_ < output_.size()) {
    ssize_t const count = ::send(socket_,
                                 output_.data() + written_,
                                 output_.size() - written_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) open_ = false;
      break;
    }
    written_ += static_cast<std::size_t>(count);
    sent = true;
  }
  return sent;
}

void Connection::receive() {
  // A peer that never stops sending still lets the caller's loop turn.
  constexpr int chunksPerDispatch = 16;
  std::array<U8, 1 << 16> chunk;
  applyWholeRecords();  // those after a record that raised in the last dispatch
  for (int round = 0; round != chunksPerDispatch; ++round) {
    ssize_t const count = ::recv(socket_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (count == 0) {
      open_ = false;
      break;
    }
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) open_ = false;
      break;
    }
    input_.insert(input_.end(), chunk.begin(), chunk.begin() + count);
    applyWholeRecords();
  }
}

// Each whole record is applied as it is found; a record still arriving waits. A record is consumed
// as it is applied, also when applying it raises, so that none is applied twice and those after it
// wait for the next dispatch.
void Connection::applyWholeRecords() {
  struct Consumed {
    std::vector<U8>& input;
    std::size_t bytes = 0;
    ~Consumed() { input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(bytes)); }
  } consumed{input_};
  while (input_.size() - consumed.bytes >= lengthBytes) {
    std::size_t const at = consumed.bytes;
    U32 const length = loadU32(input_.data() + at);
    if (length < headerBytes || length > maxRecordBytes - lengthBytes) {
      fail("A record of " + std::to_string(length) + " bytes");
    }
    if (input_.size() - at - lengthBytes < length) break;
    consumed.bytes = at + lengthBytes + length;
    apply({input_.data() + at + lengthBytes, length});
  }
}

void Connection::apply(std::span<U8 const> frame) {
  auto const kind = static_cast<Kind>(frame[0]);
  auto const whose = static_cast<Whose>(frame[1]);
  U32 const number = loadU32(&frame[2]);
  auto const id = static_cast<AttributeId>(loadU32(&frame[6]));
  NboAttrLog::In in(frame.subspan(headerBytes));
  if (whose != sendersNumber && whose != receiversNumber) fail("A record of an unknown entity");
  // The peer's numbers are this end's `givenHere == false`.
  bool const givenHere = whose == receiversNumber;
  if (kind == announcement) {
    // A peer of an earlier build announces under 0, which is taken as well.
    if (id != announcementAttributeId && id != 0) {
      fail("An announcement under attribute " + std::to_string(id));
    }
    if (givenHere) fail("An announcement of an entity that this end numbered");
    applyCreation(number, in);
    return;
  }
  auto& byNumber = givenHere ? published_ : subscribed_;
  auto const found = byNumber.find(number);
  if (found == byNumber.end()) {
    if (gone({number, givenHere})) return;  // sent before the peer heard that it went
    fail("A record of an entity that was not announced");
  }
  Ptr<Adapter> const adapter = found->second;
  try {
    switch (kind) {
      case memberOrValue:
        adapter->doHandleAttrDeserialization(id, false, number, in);
        break;
      case sweepBegins:
      case sweepEnds:
        adapter->doHandleAttrTransaction(id,
                                         kind == sweepBegins ? Marker::begin : Marker::end,
                                         number,
                                         nullptr);
        break;
      default:
        fail("A record of kind " + std::to_string(kind));
    }
  } catch (StreamException const&) {
    throw;  // an observer's too: dispatch() tells it apart, and keeps the connection open for it
  } catch (ReadOnlyException const&) {
    throw;
  } catch (std::exception const& error) {
    // What an observer raised is this end's own, and the record was applied; a value that its
    // reader or its entity refuses makes the record bad.
    if (raisedByObserver(std::current_exception())) throw;
    fail("A record of attribute " + std::to_string(id) + " was refused: " + error.what());
  }
}

void Connection::applyCreation(U32 number, NboAttrLog::In& in) {
  if (subscribed_.contains(number)) fail("An entity announced twice");
  std::vector<std::string> types;
  String name;
  try {
    U32 const count = in.nextU32();
    if (count == 0 || count > maxTypeNames)
      fail("An announcement of " + std::to_string(count) + " types");
    for (U32 each = 0; each != count; ++each) types.emplace_back(in.nextString());
    name = NboAttrLog::In(in.rest()).nextString();
  } catch (RangeException const& error) {
    fail(std::string("A malformed announcement: ") + error.what());
  }

  Ptr<Entity> entity;
  StreamFlags flags;
  auto const waiting = std::ranges::find_if(waiting_, [&](auto const& each) {
    if (each.first->name() != name) return false;
    // The copy may be of a type derived from the one announced.
    for (ZavType const* type = each.first->fwkType(); type != nullptr; type = type->base) {
      if (type->name == types.front()) return true;
    }
    return false;
  });
  if (waiting != waiting_.end()) {
    entity = waiting->first;
    flags = waiting->second;
    waiting_.erase(waiting);
  } else {
    ZavType const* const type = typeNode(types.front());
    if (type == nullptr || type->newEntityForAttrLog == nullptr) {
      fail("A peer cannot create a " + types.front());
    }
    entity = type->newEntityForAttrLog(allocate<NboAttrLog::In>(in.rest()), Zav_BitSet(), 1);
    made_[name] = entity;
  }
  Adapter& adapter = adapterFor(entity, flags, {number, false});
  peerNumberIs(number);
  if (!flags.flowOnDemand) adapter.flowOutIs(out(), ConnectDesc(), false, 0x7FFFFFFF);
}

Ptr<Connection> connectionFactory(int socket, std::size_t outputLimit) {
  return allocate<Connection>(socket, outputLimit);
}

}  // namespace Zav
