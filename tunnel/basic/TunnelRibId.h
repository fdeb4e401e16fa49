#pragma once

// Tunnel RIBs are known to operators by name and to the rest of the router by number.

#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// The number of a tunnel RIB. 0 is the system tunnel RIB, and the default is no RIB at all.
class TunnelRibId : public Zav::Number<TunnelRibId, U32> {
 public:
  ZAV_VALUE(TunnelRibId);

  static constexpr U32 systemTunnelRibId() { return 0; }
  static constexpr U32 null() { return 0xFFFFFFFF; }

  constexpr TunnelRibId() : Number(null()) {}
  constexpr TunnelRibId(U32 value) : Number(value) {}

  /// Wraps around, and does not look for the null id.
  TunnelRibId& operator+=(TunnelRibId other) {
    value_ = value() + other.value();
    return *this;
  }
  friend TunnelRibId operator+(TunnelRibId a, TunnelRibId b) { return a += b; }

  U32 hash() const { return Zav::mixedHash(value()); }

  static constexpr auto model() {
    return Zav::attributes(Number::model(),
                           Zav::constant(3, "systemTunnelRibId", &systemTunnelRibId),
                           Zav::constant(4, "null", &null),
                           Zav::function(5, "hash", &TunnelRibId::hash));
  }
};

/// Hands out the numbers of tunnel RIBs: the system tunnel RIB has 0, and every other name gets
/// the next number of a counter that only grows, so that no number is given twice. `currentIdIs`
/// and `nameToIdIs` stay open to peers, and bypass these rules.
class TunnelRibNameIdMap : public Zav::Entity {
 public:
  ZAV_ENTITY(TunnelRibNameIdMap);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<TunnelRibNameIdMap>;

  class NotifieeConst : public Zav::NotifieeOf<TunnelRibNameIdMap, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): observers are handed a copy
    virtual void onNameToId(Zav::String /*name*/) {}
    virtual void onNameToIdzavImmediate() {}
    virtual void onNameToId() {}
    virtual void onCurrentId() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  // Ahead of the operations, which find their attributes in it.
  static constexpr auto model() {
    using Self = TunnelRibNameIdMap;
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::constant(258, "systemTunnelRibName", &systemTunnelRibName),
        Zav::members(259, "nameToId", &Self::nameToId_, &NotifieeConst::onNameToId),
        Zav::counter(260, "currentId", &Self::currentId_, &NotifieeConst::onCurrentId),
        Zav::function(261, "currentIdInc", &Self::currentIdInc, "value"),
        Zav::function(262, "getFreeId", &Self::getFreeId),
        Zav::function(263, "tunnelRibNameIs", &Self::tunnelRibNameIs, "name"),
        Zav::function(264, "tunnelRibNameDel", &Self::tunnelRibNameDel, "name"),
        Zav::function(265,
                      "populateSystemTunnelRibMapping",
                      &Self::populateSystemTunnelRibMapping));
  }

  /// Holds only the system tunnel RIB, and will give 1 next.
  explicit TunnelRibNameIdMap(Zav::Name const& name);

  static Zav::String systemTunnelRibName() { return "system-tunnel-rib"; }

  /// The null id for a name without a number.
  TunnelRibId nameToId(Zav::String const& name) const { return nameToId_.get(name); }
  bool nameToIdHas(Zav::String const& name) const { return nameToId_.isMemberOf(name); }
  U32 nameToIdCount() const { return nameToId_.count(); }
  auto nameToIdIteratorConst() const { return nameToId_.iteratorConst(); }
  void nameToIdIs(Zav::String const& name, TunnelRibId id) {
    Zav::membersIs<"nameToId">(*this, name, id);
  }
  TunnelRibId nameToIdDel(Zav::String const& name) {
    return Zav::membersDel<"nameToId">(*this, name);
  }
  void nameToIdDelAll() { Zav::membersDelAll<"nameToId">(*this); }
  void nameToIdNotify(Zav::String const& name) { Zav::notify<"nameToId">(*this, name); }

  /// The next number to hand out.
  U32 currentId() const { return currentId_; }
  void currentIdIs(U32 id) { Zav::scalarIs<"currentId">(*this, id); }
  void currentIdInc(U32 amount) { Zav::counterInc<"currentId">(*this, amount); }

  /// Takes the next number. Raises `Zav::RangeException` once they are all taken.
  TunnelRibId getFreeId();

  /// The number of a tunnel RIB's name, which it gets on first use.
  TunnelRibId tunnelRibNameIs(Zav::String const& name);

  /// Forgets a name, and answers the number that it had. Refuses names without a number, and the
  /// system tunnel RIB's.
  TunnelRibId tunnelRibNameDel(Zav::String const& name);

  void populateSystemTunnelRibMapping();

 private:
  Zav::HashMap2018<Zav::String, TunnelRibId> nameToId_;
  U32 currentId_ = 1;
};

inline TunnelRibNameIdMap::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<TunnelRibNameIdMap> tunnelRibNameIdMapFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
