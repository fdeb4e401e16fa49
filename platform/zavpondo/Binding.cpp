#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <zav/core/Forks.h>
#include <zav/reflection/Describe.h>
#include <zavpondo/Binding.h>

namespace ZavPondo {
namespace {

constexpr U32 localStartRows = 16;

// The collections of each entity, for the mount service, which knows an entity only by its type.
// Threads that each make, mount and drop entities of their own meet here, so it is locked; each
// binding's place (`mountPath_`, `manager_`) is written under the same lock, for `unmountAll`,
// which reads the places of every thread's bindings. Nothing here is on the road of a row.
struct Bindings {
  std::mutex mutex;
  std::unordered_map<Zav::Entity const*, std::vector<CollectionBinding*>> byOwner;
};

Bindings& bindings();
std::mutex& bindingsLock() { return bindings().mutex; }

Bindings& bindings() {
  static auto* const all = [] {
    auto* const made = new Bindings;
    Zav::holdAcrossForks<std::mutex, bindingsLock>();
    return made;
  }();
  return *all;
}

// As the library loads, so that every fork holds the lock.
[[maybe_unused]] Bindings const& bindingsAtLoad = bindings();

}  // namespace

constinit Zav::AllocTrackTypeInfo CollectionControl::zavAllocTrackTypeInfo_;

U64 CollectionControl::sequence() const { return binding_.sequence(); }

CollectionBinding::CollectionBinding(Pondo::Format format)
    : format_(std::move(format)), table_(Pondo::Table::local(format_, localStartRows)) {}

CollectionBinding::~CollectionBinding() {
  if (owner_ == nullptr) return;
  Bindings& all = bindings();
  std::lock_guard const lock(all.mutex);
  auto found = all.byOwner.find(owner_);
  if (found == all.byOwner.end()) return;
  std::erase(found->second, this);
  if (found->second.empty()) all.byOwner.erase(found);
}

void CollectionBinding::bind(char const* name, Zav::Entity* owner) {
  name_ = name;
  owner_ = owner;
  Sirrel::Writer& counters = Sirrel::writer();
  isCounter_ = counters.counter(name_ + "Is");
  delCounter_ = counters.counter(name_ + "Del");
  notifyCounter_ = counters.counter(name_ + "Notify");
  Bindings& all = bindings();
  std::lock_guard const lock(all.mutex);
  all.byOwner[owner].push_back(this);
}

std::vector<CollectionBinding*> CollectionBinding::of(Zav::Entity const& entity) {
  Bindings& all = bindings();
  std::lock_guard const lock(all.mutex);
  auto const found = all.byOwner.find(&entity);
  return found == all.byOwner.end() ? std::vector<CollectionBinding*>() : found->second;
}

// The manager is one thread's, and so is each collection mounted through it.
void CollectionBinding::unmountAll(Vessra::EntityManager const& manager,
                                   std::string const& prefix) {
  std::vector<CollectionBinding*> leaving;
  {
    Bindings& all = bindings();
    std::lock_guard const lock(all.mutex);
    for (auto const& [entity, collections] : all.byOwner) {
      for (CollectionBinding* collection : collections) {
        if (collection->manager_ == manager.identity() &&
            collection->mountPath_.starts_with(prefix)) {
          leaving.push_back(collection);
        }
      }
    }
  }
  for (CollectionBinding* collection : leaving) collection->unmount();
}

U32 CollectionBinding::rows() const { return table_->rows(); }

U64 CollectionBinding::sequence() const { return table_->sequence(); }

Zav::Ptr<CollectionControl> CollectionBinding::control() const {
  return Zav::allocate<CollectionControl>(owner_, *this);
}

void CollectionBinding::corruptionDetected(std::string const& message) {
  if (onCorruption_ == OnCorruption::raise) throw Bravik::CorruptionDetectedException(message);
  detached_ = true;
  replace(Pondo::Table::local(format_, localStartRows), {}, nullptr);
}

void CollectionBinding::mountWriter(Vessra::EntityManager& manager, std::string const& path,
                                    U32 startRows) {
  replace(manager.mountWriter(path, format_, startRows), path, &manager);
}

void CollectionBinding::mountReader(Vessra::EntityManager& manager, std::string const& path) {
  replace(manager.mountReader(path, format_, *this), path, &manager);
}

void CollectionBinding::unmount() {
  if (isMounted()) replace(Pondo::Table::local(format_, localStartRows), {}, nullptr);
}

void CollectionBinding::handleParent() {
  if (owner_ != nullptr && owner_->parent() == nullptr) unmount();
}

// The collection is another one now, so the owner's observers hear that the whole of it changed:
// last, for they may drop the owner, and this binding with it.
void CollectionBinding::replace(std::unique_ptr<Pondo::Table> table, std::string path,
                                Vessra::EntityManager const* manager) {
  table_ = std::move(table);
  {
    std::lock_guard const lock(bindings().mutex);
    mountPath_ = std::move(path);
    manager_ = manager == nullptr ? 0 : manager->identity();
  }
  if (owner_ == nullptr) return;
  deliverMountStatus();
  deliverCollection();
}

namespace {

// Makes a change to the table. Damage that it meets goes to the binding's corruption handler, and
// the change then fails in the name of the map's operation that asked for it.
template <typename Change>
auto changeOrFail(CollectionBinding& binding, char const* operation, Change const& change) {
  try {
    return change();
  } catch (Bravik::CorruptionDetectedException const& error) {
    binding.corruptionDetected(error.what());
    Bravik::debugAndThrowAssertException(std::string("PondoMap::") + operation +
                                         "() in no man's land");
  }
}

}  // namespace

void CollectionBinding::write(Pondo::Key key, std::span<std::byte const> row,
                              char const* operation) {
  changeOrFail(*this, operation, [&] { table_->write(key, row); });
}

std::span<std::byte> CollectionBinding::room(Pondo::Key key, U32 size, char const* operation) {
  return changeOrFail(*this, operation, [&] { return table_->directWrite(key, size); });
}

void CollectionBinding::publish(char const* operation) {
  changeOrFail(*this, operation, [&] { table_->directCommit(); });
}

bool CollectionBinding::remove(Pondo::Key key, Pondo::RowSink* removed) {
  return changeOrFail(*this, "safeRemove", [&] { return table_->remove(key, removed); });
}

std::span<std::byte> CollectionBinding::directWrite(Pondo::Key key, U32 size) {
  return table_->directWrite(key, size);
}

void CollectionBinding::directCommit() { publish("directCommit"); }

bool CollectionBinding::lookup(Pondo::Key key, Pondo::RowSink& sink) const {
  try {
    return table_->lookup(key, sink);
  } catch (Bravik::CorruptionDetectedException const& error) {
    return readCorrupted(error);
  }
}

bool CollectionBinding::next(Pondo::Cursor& cursor, Pondo::RowSink& sink) const {
  try {
    return table_->next(cursor, sink);
  } catch (Bravik::CorruptionDetectedException const& error) {
    return readCorrupted(error);
  }
}

// A read finds nothing once the handler has returned. Reading does not change the binding as the
// caller sees it, but leaving a damaged table is what the handler is for.
bool CollectionBinding::readCorrupted(Bravik::CorruptionDetectedException const& error) const {
  const_cast<CollectionBinding*>(this)->corruptionDetected(error.what());
  return false;
}

void CollectionBinding::onKey(Pondo::Key key) { deliverKey(key.bytes); }

}  // namespace ZavPondo

ZAV_DEFINE(ZavPondo::CollectionControl);
