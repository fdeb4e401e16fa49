#pragma once

#include <brel/Dump.h>
#include <tunnel/basic/TunnelRibId.h>
#include <tunnel/table/TunnelRibEntry.h>
#include <zavpondo/SharedCollection.h>

namespace Tunnel::TunnelTable {

/// A tunnel RIB: per endpoint prefix, the tunnels that reach it and with what metrics. Its rows lie
/// in shared memory at a path that its owner chooses; nothing of it is streamed.
class TunnelRib : public Zav::Entity {
 public:
  ZAV_ENTITY(TunnelRib);

  using Entries = ZavPondo::ZavPondoMap<TunnelRibEntry, &TunnelRibEntry::tep>;

  class NotifieeConst : public Zav::NotifieeOf<TunnelRib, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onId() {}
    virtual void onEntry(Tivor::IpGenPrefix const& /*tep*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  static constexpr auto model() {
    using Self = TunnelRib;
    return Zav::extending<Zav::Entity>(
        Zav::scalar(258, "id", &Self::id_, &NotifieeConst::onId, Zav::Streaming::local),
        ZavPondo::sharedMembers(259,
                                "entry",
                                "tep",
                                &Self::entry_,
                                &NotifieeConst::onEntry,
                                &NotifieeConst::onEntryzavImmediate,
                                &Self::entryIs,
                                &Self::entryDel),
        Zav::function(260, "entryControl", &Self::entryControl),
        Zav::function(261, "dumpState", &Self::dumpState, "ctx", "indentCount"));
  }

  /// Numbered none until its owner gives it a number.
  explicit TunnelRib(Zav::Name const& name);

  TunnelRibId id() const { return id_; }
  void idIs(TunnelRibId id) { Zav::scalarIs<"id">(*this, id); }

  TunnelRibEntry entry(Tivor::IpGenPrefix const& tep) const {
    bool found = false;
    return entry_.safeLookup(tep, found);
  }
  bool entryHas(Tivor::IpGenPrefix const& tep) const { return entry_.isMemberOf(tep); }
  U32 entryCount() const { return entry_.count(); }
  Entries::IteratorConst entryIteratorConst() const { return entry_.iteratorConst(); }
  Zav::Ptr<ZavPondo::CollectionControl> entryControl() const { return entry_.control(); }

  void entryIs(TunnelRibEntry const& entry) { ZavPondo::sharedIs<"entry">(*this, entry); }
  void newEntry(TunnelRibEntry const& entry) { ZavPondo::sharedNew<"entry">(*this, entry); }
  TunnelRibEntry& entryDirectWrite(Tivor::IpGenPrefix const& tep) {
    return entry_.directEntry(tep);
  }
  void entryCommit(TunnelRibEntry const* entry) { ZavPondo::sharedCommit<"entry">(*this, entry); }
  TunnelRibEntry entryDel(Tivor::IpGenPrefix const& tep) {
    return ZavPondo::sharedDel<"entry">(*this, tep);
  }
  void entryDelAll() { ZavPondo::sharedDelAll<"entry">(*this); }

  void entryNotify(Tivor::IpGenPrefix const& tep) { ZavPondo::sharedNotify<"entry">(*this, tep); }
  void entryNotifyCollection() { ZavPondo::sharedNotifyCollection<"entry">(*this); }
  void entryNotifyMountStatus() {}

  void handleParent(Zav::Ptr<Zav::Entity> const&) override { entry_.handleParent(); }

  void dumpState(Zav::Ptr<Brel::DumpContext const> const& ctx, U32 indentCount) const;

 private:
  TunnelRibId id_;
  Entries entry_;
};

inline TunnelRib::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<TunnelRib> tunnelRibFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
