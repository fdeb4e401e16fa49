#pragma once

// The adapter of one level of an entity type: `T::ZavNboAttrLogSa`, for each `T` whose model lists
// `Zav::streamAdapter()`. It names the level's streamed attributes and hands everything else to
// the adapter above it, and at the root to the one implementation in <zav/log/Adapter.h>. Its
// forwarding observer is a `T::Notifiee`, the concrete observer class of the level.
//
//   class Settings : public Zav::Entity {
//    public:
//     using ZavNboAttrLogSa = Zav::StreamAdapterOf<Settings>;
//     class NotifieeConst : public Zav::NotifieeOf<Settings, Zav::Entity::NotifieeConst> { ... };
//     class Notifiee : public NotifieeConst {};
//     ...
//   };

#include <zav/log/Adapter.h>

namespace Zav {

template <typename Level>
class StreamAdapterOf;

namespace StreamImpl {

template <typename Level>
constexpr auto adapterBase() {
  if constexpr (std::is_void_v<BaseLevel<Level>>) {
    return std::type_identity<Entity::ZavNboAttrLogSa>();
  } else {
    return std::type_identity<StreamAdapterOf<BaseLevel<Level>>>();
  }
}

template <typename Level>
using AdapterBase = typename decltype(adapterBase<Level>())::type;

}  // namespace StreamImpl

/// `Level::ZavNboAttrLogSa`: the adapter of the level, with its flow and forwarding observer.
template <typename Level>
class StreamAdapterOf : public StreamImpl::AdapterBase<Level> {
  using Base = StreamImpl::AdapterBase<Level>;

 public:
  /// The level's marks on one output, beside those of the levels above.
  class FlowOut : public Base::FlowOut {
   public:
    FlowOut(Ptr<NboAttrLog::Out> const& out, Entity::ZavNboAttrLogSa& adapter,
            ConnectDesc const& connection, bool flag, AttributeId start)
        : Base::FlowOut(out, adapter, connection, flag, start) {
      this->marksOfLevelIs(start, level());
    }
  };

  /// Hears the entity's changes and hands those of streamed attributes to its reactor, the
  /// adapter. It holds the entity weakly; the adapter holds it. Its notifications and the
  /// adapter's are switched on and off together, from either side.
  class ZavNboAttrLogSaAdapter_ : public Level::Notifiee {
   public:
    ZavNboAttrLogSaAdapter_(Ptr<Entity> const& entity, StreamAdapterOf* reactor)
        : reactor_(reactor) {
      this->isRegisteredNotifieeIs(true);
      this->isWeakReferenceIs(true);
      this->notifierIs(entity);
    }

    StreamAdapterOf* zavReactor() const { return reactor_; }
    void zavReactorAdapterIs(StreamAdapterOf* reactor) { reactor_ = reactor; }

    bool onAttribute(AttributeId id, void const* key, ZavType const*) override {
      if (reactor_ != nullptr) reactor_->zavOnAttribute(id, key);
      return true;
    }

    // A zombie does not switch its adapter.
    void hasNotificationActiveIs(bool active) override {
      if (active == this->hasNotificationActive()) return;
      Level::Notifiee::hasNotificationActiveIs(active);
      if (reactor_ != nullptr && !this->zavMarkedForDeletion() &&
          reactor_->hasNotificationActive() != active) {
        reactor_->hasNotificationActiveIs(active);
      }
    }

   private:
    StreamAdapterOf* reactor_;
  };

  static StreamLevel const& level() { return streamLevelOf<Level>(); }

  /// A new adapter of `entity` for `output`, with its forwarding observer.
  static Ptr<StreamAdapterOf> make(Zav_BitSet flags, Ptr<Entity> const& entity, U32 number,
                                   NboAttrLog::Demuxer* output) {
    auto adapter = allocate<StreamAdapterOf>(flags, entity, number, output);
    adapter->zavNotifieeForReactorIs(allocate<ZavNboAttrLogSaAdapter_>(entity, adapter.get()));
    return adapter;
  }

  StreamAdapterOf(Zav_BitSet flags, Ptr<Entity> const& entity, U32 number,
                  NboAttrLog::Demuxer* output)
      : Base(flags, entity, number, output) {}

  AttributeId handleAttrFlowOut(AttributeId id) override {
    return this->passLevel(id, level(), [](Entity::ZavNboAttrLogSa& self, AttributeId from) {
      return static_cast<StreamAdapterOf&>(self).Base::handleAttrFlowOut(from);
    });
  }

  void doSerializeOrphan() override { this->serializeOrphanOf(level()); }

  void doHandleAttrDeserialization(AttributeId id, bool flag, U32 number,
                                   NboAttrLog::In& in) override {
    if (!this->receiveLevel(id, in, level()))
      Base::doHandleAttrDeserialization(id, flag, number, in);
  }

  void doHandleAttrTransaction(AttributeId id, typename Base::Marker marker, U32 number,
                               NboAttrLog::FlowIn* flow) override {
    if (!this->markerOfLevel(id, marker, level())) {
      Base::doHandleAttrTransaction(id, marker, number, flow);
    }
  }

  Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out, ConnectDesc const& connection,
                                     bool flag, AttributeId start) override {
    Ptr<NboAttrLog::FlowOut> flow = allocate<FlowOut>(out, *this, connection, flag, start);
    this->zavRawFlowOutIs(flow);
    return flow;
  }

  Ptr<Entity::ZavNboAttrLogSa> cloneSa() const override {
    return make(Zav_BitSet(this->flags().bits() & AdapterFlags::notificationBitMask),
                this->zavNotifierEntity(),
                1,
                this->nboAttrLogOut());
  }

  std::span<AttributeId const> attrIdsReqSync() const override {
    return level().reqSync.empty() ? Base::attrIdsReqSync() : level().reqSync;
  }

  StreamedAttribute const* streamedAttribute(std::string_view name) const override {
    for (StreamedAttribute const& attribute : level().attributes) {
      if (attribute.name == name) return &attribute;
    }
    return Base::streamedAttribute(name);
  }

  void zavOnAttribute(AttributeId id, void const* key) override {
    if (!this->onAttributeOfLevel(id, key, level())) Base::zavOnAttribute(id, key);
  }
};

/// The adapter of `entity` for `output`, made when there is none; an existing one takes the
/// owner's bits of `flags`. Null without an output (a null `out`, or one of no output), or for a
/// type that peers cannot follow.
template <typename T>
Ptr<Entity::ZavNboAttrLogSa> zavNboAttrLogSaOf(T& entity, Zav_BitSet flags, U32 number,
                                               Ptr<NboAttrLog::Out> const& out) {
  using Level = StreamImpl::AdapterLevel<T>;
  if constexpr (std::is_void_v<Level>) {
    return nullptr;
  } else {
    NboAttrLog::Demuxer* const output = NboAttrLog::demuxerOf(out);
    if (output == nullptr) return nullptr;
    if (Entity::ZavNboAttrLogSa* const existing = output->adapterOf(entity)) {
      U32 const mask = AdapterFlags::notificationBitMask;
      existing->flagsIs(Zav_BitSet((existing->flags().bits() & ~mask) | (flags.bits() & mask)));
      return existing;
    }
    Ptr<Entity::ZavNboAttrLogSa> adapter =
        StreamAdapterOf<Level>::make(flags, Ptr<Entity>(&entity), number, output);
    output->adapterIs(adapter);
    return adapter;
  }
}

}  // namespace Zav
