#pragma once

// What every tunnel table is, whatever it holds and wherever its rows lie.

#include <tivor/IntfId.h>
#include <tunnel/basic/TunnelId.h>
#include <tunnel/basic/TunnelKinds.h>
#include <zav/entity/Entity.h>

namespace Tunnel::TunnelTable {

/// Whether the tunnels of a source feed the tunnel RIB.
bool contributeToTunnelRib(TunnelType type);

/// The base of every tunnel table: which kind of tunnel it carries, and which table of the
/// catalogue it is. Peers see these two attributes of every table.
class TunnelTableBase : public Zav::Entity {
 public:
  ZAV_ENTITY(TunnelTableBase);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<TunnelTableBase>;

  /// Hears these two attributes of a table of any kind.
  class NotifieeConst : public Zav::NotifieeOf<TunnelTableBase, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onTableType() {}
    virtual void onTunnelTableId() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = TunnelTableBase;
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::scalar(258, "tableType", &Self::tableType_, &NotifieeConst::onTableType),
        Zav::scalar(259, "tunnelTableId", &Self::tunnelTableId_, &NotifieeConst::onTunnelTableId),
        Zav::function(260, "contributeToTunnelRib", &Self::contributeToTunnelRib));
  }

  TunnelType tableType() const { return tableType_; }
  void tableTypeIs(TunnelType type) { Zav::scalarIs<"tableType">(*this, type); }
  TunnelTableIdentifier tunnelTableId() const { return tunnelTableId_; }

  /// A table of the catalogue hides this with a setter that refuses every call.
  void tunnelTableIdIs(TunnelTableIdentifier id) { Zav::scalarIs<"tunnelTableId">(*this, id); }

  bool contributeToTunnelRib() const { return TunnelTable::contributeToTunnelRib(tableType()); }

 protected:
  // A peer's announcement makes a bare base, as nothing else may.
  template <typename T, typename... Arguments>
  friend Zav::Ptr<T> Zav::allocate(Arguments&&... arguments);

  explicit TunnelTableBase(Zav::Name const& name) : Entity(name) {}

 private:
  TunnelType tableType_ = invalidTunnel;
  TunnelTableIdentifier tunnelTableId_ = invalidTunnelTable;
};

inline TunnelTableBase::NotifieeConst::~NotifieeConst() = default;

/// The base of the tables of tunnel interfaces (GRE, IPsec over GRE, IPsec VTI), whose tunnels
/// are named after the interface that carries them.
class L3IntfTunnelTableBase : public TunnelTableBase {
 public:
  ZAV_ENTITY(L3IntfTunnelTableBase);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<L3IntfTunnelTableBase>;

  class NotifieeConst
      : public Zav::NotifieeOf<L3IntfTunnelTableBase, TunnelTableBase::NotifieeConst> {};

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = L3IntfTunnelTableBase;
    return Zav::extending<TunnelTableBase>(
        Zav::streamAdapter(),
        Zav::function(386, "newTunnelId", &Self::newTunnelId, "intfId"),
        Zav::function(387, "tunnelIntfId", &Self::tunnelIntfId, "tunnelId"));
  }

  explicit L3IntfTunnelTableBase(Zav::Name const& name);

  /// The tunnel of the interface "Tunnel" and a port: its index is the port's low 16 bits.
  TunnelId newTunnelId(Tivor::IntfId intfId) const;

  /// The interface of a tunnel that `newTunnelId` made. Refuses a tunnel of another type, or
  /// with an index above 65535.
  static Tivor::IntfId tunnelIntfId(TunnelId const& tunnelId);
};

Zav::Ptr<L3IntfTunnelTableBase> l3IntfTunnelTableBaseFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
