#pragma once

// Markers by which the process that computes tunnel routes tells its readers how far it has
// converged. They carry no logic: writers set them, and observers and peers hear of every change.

#include <tunnel/basic/TunnelRibId.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>

namespace Tunnel::TunnelTable {

/// Per tunnel RIB, the sequence number up to which it has converged.
class TunnelConvergence : public Zav::Entity {
 public:
  ZAV_ENTITY(TunnelConvergence);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<TunnelConvergence>;

  class NotifieeConst : public Zav::NotifieeOf<TunnelConvergence, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onTunnelRibConvergenceSeqno(TunnelRibId /*id*/) {}
    virtual void onTunnelRibConvergenceSeqnozavImmediate() {}
    virtual void onTunnelRibConvergenceSeqno() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = TunnelConvergence;
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::members(258,
                                                    "tunnelRibConvergenceSeqno",
                                                    &Self::tunnelRibConvergenceSeqno_,
                                                    &NotifieeConst::onTunnelRibConvergenceSeqno));
  }

  explicit TunnelConvergence(Zav::Name const& name) : Entity(name) {}

  /// 0 for a tunnel RIB without a number.
  U64 tunnelRibConvergenceSeqno(TunnelRibId id) const { return tunnelRibConvergenceSeqno_.get(id); }
  bool tunnelRibConvergenceSeqnoHas(TunnelRibId id) const {
    return tunnelRibConvergenceSeqno_.isMemberOf(id);
  }
  U32 tunnelRibConvergenceSeqnoCount() const { return tunnelRibConvergenceSeqno_.count(); }
  auto tunnelRibConvergenceSeqnoIteratorConst() const {
    return tunnelRibConvergenceSeqno_.iteratorConst();
  }
  void tunnelRibConvergenceSeqnoIs(TunnelRibId id, U64 seqno) {
    Zav::membersIs<"tunnelRibConvergenceSeqno">(*this, id, seqno);
  }
  /// The number that was removed, or 0.
  U64 tunnelRibConvergenceSeqnoDel(TunnelRibId id) {
    return Zav::membersDel<"tunnelRibConvergenceSeqno">(*this, id);
  }
  void tunnelRibConvergenceSeqnoDelAll() { Zav::membersDelAll<"tunnelRibConvergenceSeqno">(*this); }
  void tunnelRibConvergenceSeqnoNotify(TunnelRibId id) {
    Zav::notify<"tunnelRibConvergenceSeqno">(*this, id);
  }

 private:
  Zav::HashMap2018<TunnelRibId, U64> tunnelRibConvergenceSeqno_;
};

/// Whether BGP labeled unicast has converged, and the sequence number that it has converged to.
class BgpLuConvergence : public Zav::Entity {
 public:
  ZAV_ENTITY(BgpLuConvergence);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<BgpLuConvergence>;

  class NotifieeConst : public Zav::NotifieeOf<BgpLuConvergence, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onBgpLuConverged() {}
    virtual void onBgpLuConvergenceSeqno() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = BgpLuConvergence;
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::scalar(258,
                                                   "bgpLuConverged",
                                                   &Self::bgpLuConverged_,
                                                   &NotifieeConst::onBgpLuConverged),
                                       Zav::scalar(259,
                                                   "bgpLuConvergenceSeqno",
                                                   &Self::bgpLuConvergenceSeqno_,
                                                   &NotifieeConst::onBgpLuConvergenceSeqno));
  }

  explicit BgpLuConvergence(Zav::Name const& name) : Entity(name) {}

  bool bgpLuConverged() const { return bgpLuConverged_; }
  void bgpLuConvergedIs(bool converged) { Zav::scalarIs<"bgpLuConverged">(*this, converged); }
  U64 bgpLuConvergenceSeqno() const { return bgpLuConvergenceSeqno_; }
  void bgpLuConvergenceSeqnoIs(U64 seqno) { Zav::scalarIs<"bgpLuConvergenceSeqno">(*this, seqno); }

 private:
  bool bgpLuConverged_ = false;
  U64 bgpLuConvergenceSeqno_ = 0;
};

inline TunnelConvergence::NotifieeConst::~NotifieeConst() = default;
inline BgpLuConvergence::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<TunnelConvergence> tunnelConvergenceFactory(Zav::Name const& name);
Zav::Ptr<BgpLuConvergence> bgpLuConvergenceFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
