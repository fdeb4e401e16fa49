#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include <boost/endian/conversion.hpp>

#include <zav/entity/StreamModel.h>
#include <zav/log/Connection.h>

// The wire, in network byte order: each record is a 32-bit length and then that many bytes,
//   kind (8 bits) | whose (8 bits) | entity number (32) | attribute id (signed 32) | payload
// `whose` says which end gave the number: 1 the sender of the record, 2 its receiver. A record's
// payload is the attribute-log form of the key and the value (a removal has the negated id and
// the key alone; a member that holds its key has the value alone). An announcement's payload is a
// count, the type names from the adapter's level up, and the entity's name.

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

/// Hears every change of its entity and hands the streamed ones to the adapter.
class Connection::ZavNboAttrLogSaAdapter_ final : public Entity::NotifieeConst {
 public:
  explicit ZavNboAttrLogSaAdapter_(ZavNboAttrLogSa& adapter) : adapter_(adapter) {}
  bool onAttribute(AttributeId id, void const* key, ZavType const*) override;

 private:
  ZavNboAttrLogSa& adapter_;
};

/// One entity on one connection: what waits to be sent, and what is being received.
class Connection::ZavNboAttrLogSa final : private ApplyScope {
 public:
  ZavNboAttrLogSa(Connection& link, Ptr<Entity> entity, StreamFlags flags, bool publishes,
                  U32 number)
      : link_(link),
        entity_(std::move(entity)),
        model_(*entity_->zavStreamModel()),
        flags_(flags),
        publishes_(publishes),
        announced_(!publishes),
        number_(number),
        forwarder_(*this) {
    for (StreamedAttribute const& attribute : model_.attributes) {
      if (attribute.isCollection) {
        collections_[attribute.id].synced = !publishes;  // a publisher sends every one whole
      } else if (publishes) {
        dirtyScalars_.insert(attribute.id);
      }
    }
    forwarder_.isWeakReferenceIs(true);
    forwarder_.notifierIs(entity_);
    forwarder_.isRegisteredNotifieeIs(true);
  }

  Ptr<Entity> const& entity() const { return entity_; }

  std::size_t marks() const {
    std::size_t count = dirtyScalars_.size();
    for (auto const& [id, collection] : collections_) count += collection.dirtyKeys.size();
    return count;
  }

  bool pending() const {
    if (retired_) return false;
    if (!announced_ || !dirtyScalars_.empty()) return true;
    return std::ranges::any_of(collections_, [](auto const& each) {
      return !each.second.synced || !each.second.dirtyKeys.empty();
    });
  }

  /// Writes what waits, while the output has room. True when nothing is left.
  bool pass();

  void onChange(AttributeId id, void const* key);
  void receive(AttributeId id, NboAttrLog::In& in);
  void receiveMarker(Kind kind, AttributeId id);

  /// Stops streaming, with every child, at once; the connection lets go of it later.
  void retire();
  bool retired() const { return retired_; }
  U32 number() const { return number_; }
  bool publishes() const { return publishes_; }

 private:
  struct Collection {
    bool synced = true;
    bool begun = false;
    std::optional<std::string> bookmark;  // the last member that the sweep wrote
    std::set<std::string> dirtyKeys;
    std::set<std::string> stale;  // of a sweep being received
  };

  StreamedAttribute const* attribute(AttributeId id) const {
    for (StreamedAttribute const& each : model_.attributes) {
      if (each.id == id) return &each;
    }
    return nullptr;
  }

  Whose whose() const { return publishes_ ? sendersNumber : receiversNumber; }

  bool writeScalar(StreamedAttribute const& attribute);
  bool writeMember(StreamedAttribute const& attribute, std::string const& key);
  bool writeMarker(Kind kind, AttributeId id) {
    return link_.write(kind, whose(), number_, id, {});
  }
  bool writeAnnouncement();
  bool writeChild(StreamedAttribute const& attribute, std::string const& key);
  void receiveChild(StreamedAttribute const& attribute, bool removal, NboAttrLog::In& in);

  void keyIs(std::string const& key) override {
    applying_ = {applyingId_, key};
    if (auto const found = collections_.find(applyingId_); found != collections_.end()) {
      found->second.stale.erase(key);
    }
  }

  Connection& link_;
  Ptr<Entity> entity_;
  StreamModel const& model_;
  StreamFlags flags_;
  bool publishes_;
  bool announced_;
  U32 number_;
  ZavNboAttrLogSaAdapter_ forwarder_;
  std::set<AttributeId> dirtyScalars_;
  std::map<AttributeId, Collection> collections_;
  std::map<std::pair<AttributeId, std::string>, ZavNboAttrLogSa*> children_;
  bool retired_ = false;
  AttributeId applyingId_ = 0;
  // The change that a received record makes: the one notification that is not sent back.
  std::optional<std::pair<AttributeId, std::string>> applying_;
};

bool Connection::ZavNboAttrLogSaAdapter_::onAttribute(AttributeId id, void const* key,
                                                      ZavType const*) {
  adapter_.onChange(id, key);
  return true;
}

void Connection::ZavNboAttrLogSa::onChange(AttributeId id, void const* key) {
  if (retired_) return;
  StreamedAttribute const* const streamed = attribute(id);
  if (streamed == nullptr) return;
  std::string bytes;
  if (streamed->isCollection && key != nullptr) streamed->encodeKey(key, bytes);
  if (applying_ && applying_->first == id && applying_->second == bytes) {
    applying_.reset();
    return;
  }
  if (flags_.readOnly) throw ReadOnlyException(std::string(streamed->name) + " is read-only");
  if (!link_.open_) return;
  bool const written = announced_ && (streamed->isCollection ? writeMember(*streamed, bytes)
                                                             : writeScalar(*streamed));
  if (streamed->isCollection) {
    Collection& collection = collections_[id];
    if (written) {
      collection.dirtyKeys.erase(bytes);
    } else {
      collection.dirtyKeys.insert(bytes);
    }
  } else if (written) {
    dirtyScalars_.erase(id);
  } else {
    dirtyScalars_.insert(id);
  }
}

bool Connection::ZavNboAttrLogSa::pass() {
  if (retired_) return true;
  if (!announced_) {
    if (!writeAnnouncement()) return false;
    announced_ = true;
  }
  for (StreamedAttribute const& streamed : model_.attributes) {
    if (!streamed.isCollection) {
      if (dirtyScalars_.contains(streamed.id)) {
        if (!writeScalar(streamed)) return false;
        dirtyScalars_.erase(streamed.id);
      }
      continue;
    }
    Collection& collection = collections_[streamed.id];
    if (!collection.synced) {
      if (!collection.begun) {
        if (!writeMarker(sweepBegins, streamed.id)) return false;
        collection.begun = true;
      }
      // Members lie in the order of their keys' hashes, so the walk goes on after the last
      // member that it wrote, whatever was removed or added meanwhile.
      std::string key;
      std::string const* after = collection.bookmark ? &*collection.bookmark : nullptr;
      while (streamed.nextKey(*entity_, after, key)) {
        if (!writeMember(streamed, key)) return false;
        collection.dirtyKeys.erase(key);
        collection.bookmark = key;
        after = &*collection.bookmark;
      }
      if (!writeMarker(sweepEnds, streamed.id)) return false;
      collection.synced = true;
      collection.bookmark.reset();
    }
    // A key leaves the set only once its record is out.
    while (!collection.dirtyKeys.empty()) {
      std::string const key = *collection.dirtyKeys.begin();
      if (!writeMember(streamed, key)) return false;
      collection.dirtyKeys.erase(key);
    }
  }
  return true;
}

bool Connection::ZavNboAttrLogSa::writeScalar(StreamedAttribute const& attribute) {
  NboAttrLog::Out& out = link_.payload();
  attribute.writeValue(*entity_, out);
  return link_.write(memberOrValue, whose(), number_, attribute.id, out.bytes());
}

bool Connection::ZavNboAttrLogSa::writeMember(StreamedAttribute const& attribute,
                                              std::string const& key) {
  if (attribute.isChildren) return writeChild(attribute, key);
  NboAttrLog::Out& out = link_.payload();
  bool const present = attribute.writeMember(*entity_, key, out);
  return link_.write(memberOrValue,
                     whose(),
                     number_,
                     present ? attribute.id : -attribute.id,
                     out.bytes());
}

bool Connection::ZavNboAttrLogSa::writeAnnouncement() {
  NboAttrLog::Out& out = link_.payload();
  out.put(static_cast<U32>(model_.typeNames.size()));
  for (char const* name : model_.typeNames) out.put(String(name));
  out.put(String(entity_->name()));
  return link_.write(announcement, whose(), number_, 0, out.bytes());
}

// A child is announced by its parent's record, which names it and gives its number; its own
// adapter then sends it whole, and each change.
bool Connection::ZavNboAttrLogSa::writeChild(StreamedAttribute const& attribute,
                                             std::string const& key) {
  Ptr<Entity> const child = attribute.childOf(*entity_, key);
  ZavNboAttrLogSa*& adapter = children_[{attribute.id, key}];
  if (adapter != nullptr && (!child || adapter->entity() != child)) {
    adapter->retire();  // a child that has left streams no more, whatever holds it
    adapter = nullptr;
  }
  bool const same = adapter != nullptr;
  U32 const number = same ? adapter->number_ : link_.nextNumber_;
  NboAttrLog::Out& out = link_.payload();
  auto const* const bytes = reinterpret_cast<U8 const*>(key.data());
  if (child) {
    out.put(number);
    std::vector<U8> payload(bytes, bytes + key.size());
    payload.insert(payload.end(), out.bytes().begin(), out.bytes().end());
    if (!link_.write(memberOrValue, whose(), number_, attribute.id, payload)) return false;
  } else if (!link_.write(memberOrValue, whose(), number_, -attribute.id, {bytes, key.size()})) {
    return false;
  }
  if (same) return true;
  if (adapter != nullptr) adapter->retire();
  adapter = nullptr;
  if (child) {
    ++link_.nextNumber_;
    adapter = &link_.adapterFor(child, flags_, true, number);
    adapter->announced_ = true;  // by this record
    link_.published_[number] = adapter;
  } else {
    children_.erase({attribute.id, key});
  }
  return true;
}

void Connection::ZavNboAttrLogSa::receiveChild(StreamedAttribute const& attribute, bool removal,
                                               NboAttrLog::In& in) {
  std::string const key = StreamImpl::encode(readField<Name>(in));
  applying_ = {attribute.id, key};
  if (auto const found = collections_.find(attribute.id); found != collections_.end()) {
    found->second.stale.erase(key);
  }
  auto const bound = children_.find({attribute.id, key});
  if (removal) {
    if (bound != children_.end()) {
      bound->second->retire();
      children_.erase(bound);
    }
    attribute.removeMember(*entity_, key);
  } else {
    U32 const number = in.nextU32();
    Ptr<Entity> const child = attribute.adoptChild(*entity_, key);
    if (bound != children_.end()) {
      bound->second->retire();
      children_.erase(bound);
    }
    // An observer may have removed the child again at once: what the peer sends it is dropped.
    if (attribute.childOf(*entity_, key) != child) {
      link_.dropped_.insert(number);
      applying_.reset();
      return;
    }
    if (link_.subscribed_.contains(number)) link_.fail("A child announced twice");
    ZavNboAttrLogSa& adapter = link_.adapterFor(child, flags_, false, number);
    link_.subscribed_[number] = &adapter;
    children_[{attribute.id, key}] = &adapter;
  }
  applying_.reset();
}

void Connection::ZavNboAttrLogSa::retire() {
  if (retired_) return;
  retired_ = true;
  forwarder_.isRegisteredNotifieeIs(false);
  for (auto const& [key, child] : children_) child->retire();
  children_.clear();
}

void Connection::ZavNboAttrLogSa::receive(AttributeId id, NboAttrLog::In& in) {
  AttributeId const plain = id < 0 ? -id : id;
  StreamedAttribute const* const streamed = attribute(plain);
  if (streamed == nullptr)
    link_.fail("A record of attribute " + std::to_string(id) + " is not streamed");
  applyingId_ = plain;
  try {
    if (streamed->isChildren) {
      receiveChild(*streamed, id < 0, in);
    } else if (streamed->isCollection) {
      streamed->applyMember(*entity_, in, id < 0, *this);
    } else {
      applying_ = {plain, {}};
      streamed->applyValue(*entity_, in);
    }
  } catch (ReadOnlyException const&) {
    throw;
  } catch (std::exception const& error) {
    applying_.reset();
    link_.fail(std::string("A record of ") + streamed->name + " was refused: " + error.what());
  }
  applying_.reset();
  if (in.remaining() != 0)
    link_.fail(std::string("A record of ") + streamed->name + " is too long");
}

void Connection::ZavNboAttrLogSa::receiveMarker(Kind kind, AttributeId id) {
  StreamedAttribute const* const streamed = attribute(id);
  if (streamed == nullptr || !streamed->isCollection) {
    link_.fail("A sweep of attribute " + std::to_string(id) + ", which is no collection");
  }
  Collection& collection = collections_[id];
  if (kind == sweepBegins) {
    collection.stale.clear();
    std::string key;
    for (std::string const* after = nullptr; streamed->nextKey(*entity_, after, key);) {
      after = &*collection.stale.insert(key).first;
    }
    return;
  }
  // What the peer did not send since the sweep began, it no longer has.
  std::set<std::string> const stale = std::exchange(collection.stale, {});
  for (std::string const& key : stale) {
    applyingId_ = id;
    applying_ = {id, key};
    if (auto const bound = children_.find({id, key}); bound != children_.end()) {
      bound->second->retire();
      children_.erase(bound);
    }
    streamed->removeMember(*entity_, key);
    applying_.reset();
  }
}

// ---- The connection

Connection::Connection(int socket, std::size_t outputLimit)
    : socket_(socket), outputLimit_(outputLimit), payload_(allocate<NboAttrLog::Out>()) {}

Connection::~Connection() {
  adapters_.clear();
  if (socket_ >= 0) ::close(socket_);
}

NboAttrLog::Out& Connection::payload() {
  payload_->clear();
  return *payload_;
}

bool Connection::write(U8 kind, U8 whose, U32 number, AttributeId id, std::span<U8 const> payload) {
  std::size_t const frame = lengthBytes + headerBytes + payload.size();
  if (frame > maxRecordBytes) throw StreamException("A record is too long to be sent");
  // An empty output takes any record, so that a record larger than the limit still goes.
  if (output_.size() - written_ + frame > outputLimit_ && output_.size() > written_) return false;
  if (written_ == output_.size()) {
    output_.clear();
    written_ = 0;
  }
  std::size_t const at = output_.size();
  output_.resize(at + frame);
  U8* const bytes = output_.data() + at;
  boost::endian::store_big_u32(bytes, static_cast<U32>(frame - lengthBytes));
  bytes[4] = kind;
  bytes[5] = whose;
  boost::endian::store_big_u32(bytes + 6, number);
  boost::endian::store_big_s32(bytes + 10, id);
  if (!payload.empty())
    std::memcpy(bytes + lengthBytes + headerBytes, payload.data(), payload.size());
  return true;
}

std::size_t Connection::marks() const {
  std::size_t count = 0;
  for (auto const& adapter : adapters_) count += adapter->marks();
  return count;
}

bool Connection::wantsWrite() const {
  if (!open_) return false;
  if (written_ < output_.size()) return true;
  return std::ranges::any_of(adapters_, [](auto const& adapter) { return adapter->pending(); });
}

Connection::ZavNboAttrLogSa& Connection::adapterFor(Ptr<Entity> const& entity, StreamFlags flags,
                                                    bool publishes, U32 number) {
  if (!entity || entity->zavStreamModel() == nullptr) {
    throw StreamException(std::string(entity ? entity->fwkType()->name : "Nothing") +
                          " cannot be streamed");
  }
  return *adapters_.emplace_back(
      std::make_unique<ZavNboAttrLogSa>(*this, entity, flags, publishes, number));
}

void Connection::publish(Ptr<Entity> const& entity, StreamFlags flags) {
  U32 const number = nextNumber_++;
  published_[number] = &adapterFor(entity, flags, true, number);
}

void Connection::subscribe(Ptr<Entity> const& copy, StreamFlags flags) {
  if (!copy || copy->zavStreamModel() == nullptr) {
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
  try {
    receive();
    do {
      runPasses();
    } while (flush() && wantsWrite() && written_ == output_.size());
    reap();
  } catch (StreamException const&) {
    open_ = false;
    throw;
  }
  return open_;
}

void Connection::fail(std::string const& why) {
  open_ = false;
  throw StreamException(why);
}

void Connection::runPasses() {
  // A pass may add the adapters of children, which then pass in turn.
  for (std::size_t each = 0; each != adapters_.size(); ++each) {
    if (!adapters_[each]->pass()) return;
  }
}

void Connection::reap() {
  std::erase_if(adapters_, [&](std::unique_ptr<ZavNboAttrLogSa> const& adapter) {
    if (!adapter->retired()) return false;
    auto& byNumber = adapter->publishes() ? published_ : subscribed_;
    if (auto const found = byNumber.find(adapter->number());
        found != byNumber.end() && found->second == adapter.get()) {
      byNumber.erase(found);
    }
    return true;
  });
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
    // Each whole record is applied as it is found; a record still arriving waits.
    std::size_t at = 0;
    while (input_.size() - at >= lengthBytes) {
      U32 const length = loadU32(input_.data() + at);
      if (length < headerBytes || length > maxRecordBytes - lengthBytes) {
        fail("A record of " + std::to_string(length) + " bytes");
      }
      if (input_.size() - at - lengthBytes < length) break;
      apply({input_.data() + at + lengthBytes, length});
      at += lengthBytes + length;
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

void Connection::apply(std::span<U8 const> frame) {
  auto const kind = static_cast<Kind>(frame[0]);
  auto const whose = static_cast<Whose>(frame[1]);
  U32 const number = loadU32(&frame[2]);
  auto const id = static_cast<AttributeId>(loadU32(&frame[6]));
  NboAttrLog::In in(frame.subspan(headerBytes));
  if (kind == announcement) {
    if (whose != sendersNumber) fail("An announcement of an entity that this end numbered");
    applyCreation(number, in);
    return;
  }
  if (whose == sendersNumber && dropped_.contains(number)) return;
  auto& byNumber = whose == sendersNumber ? subscribed_ : published_;
  auto const found = byNumber.find(number);
  if (found == byNumber.end() || (whose != sendersNumber && whose != receiversNumber)) {
    fail("A record of an entity that was not announced");
  }
  switch (kind) {
    case memberOrValue:
      found->second->receive(id, in);
      break;
    case sweepBegins:
    case sweepEnds:
      found->second->receiveMarker(kind, id);
      break;
    default:
      fail("A record of kind " + std::to_string(kind));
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
    return each.first->zavStreamModel()->typeNames.front() == types.front() &&
           each.first->name() == name;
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
  subscribed_[number] = &adapterFor(entity, flags, false, number);
}

Ptr<Connection> connectionFactory(int socket, std::size_t outputLimit) {
  return allocate<Connection>(socket, outputLimit);
}

}  // namespace Zav
