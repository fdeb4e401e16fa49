#pragma once

#include <tunnel/fib/Encap.h>
#include <tunnel/fib/TunnelFibEntry.h>
#include <zavpondo/SharedCollection.h>

namespace Tunnel::TunnelFib {

/// The resolved tunnels that forwarding programs, with their primary and backup vias, and the
/// encapsulations that those vias name. All five collections lie in shared memory, at a path that
/// the owner chooses; nothing of the FIB is streamed.
class TunnelFib : public Zav::Entity {
 public:
  ZAV_ENTITY(TunnelFib);

  using TunnelId = TunnelTable::TunnelId;
  using EncapId = TunnelTable::EncapId;
  using Entries = ZavPondo::ZavPondoMap<TunnelFibEntry, &TunnelFibEntry::key>;
  template <typename Encapsulation>
  using Encaps = ZavPondo::ZavPondoMap<Encapsulation, &Encapsulation::key>;

  class NotifieeConst : public Zav::NotifieeOf<TunnelFib, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onEntry(TunnelId const& /*key*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
    virtual void onLabelStackEncap(EncapId /*key*/) {}
    virtual void onLabelStackEncapzavImmediate() {}
    virtual void onLabelStackEncap() {}
    virtual void onIpsecGreEncap(EncapId /*key*/) {}
    virtual void onIpsecGreEncapzavImmediate() {}
    virtual void onIpsecGreEncap() {}
    virtual void onIpsecVtiEncap(EncapId /*key*/) {}
    virtual void onIpsecVtiEncapzavImmediate() {}
    virtual void onIpsecVtiEncap() {}
    virtual void onGreEncap(EncapId /*key*/) {}
    virtual void onGreEncapzavImmediate() {}
    virtual void onGreEncap() {}
  };

  static constexpr auto model() {
    using Self = TunnelFib;
    using N = NotifieeConst;
    using ZavPondo::sharedMembers;
    return Zav::extending<Zav::Entity>(
        sharedMembers(258,
                      "entry",
                      "key",
                      &Self::entry_,
                      &N::onEntry,
                      &N::onEntryzavImmediate,
                      &Self::entryIs,
                      &Self::entryDel),
        sharedMembers(259,
                      "labelStackEncap",
                      "key",
                      &Self::labelStackEncap_,
                      &N::onLabelStackEncap,
                      &N::onLabelStackEncapzavImmediate,
                      &Self::labelStackEncapIs,
                      &Self::labelStackEncapDel),
        sharedMembers(260,
                      "ipsecGreEncap",
                      "key",
                      &Self::ipsecGreEncap_,
                      &N::onIpsecGreEncap,
                      &N::onIpsecGreEncapzavImmediate,
                      &Self::ipsecGreEncapIs,
                      &Self::ipsecGreEncapDel),
        sharedMembers(261,
                      "ipsecVtiEncap",
                      "key",
                      &Self::ipsecVtiEncap_,
                      &N::onIpsecVtiEncap,
                      &N::onIpsecVtiEncapzavImmediate,
                      &Self::ipsecVtiEncapIs,
                      &Self::ipsecVtiEncapDel),
        sharedMembers(262,
                      "greEncap",
                      "key",
                      &Self::greEncap_,
                      &N::onGreEncap,
                      &N::onGreEncapzavImmediate,
                      &Self::greEncapIs,
                      &Self::greEncapDel),
        Zav::function(263, "entryControl", &Self::entryControl),
        Zav::function(264, "labelStackEncapControl", &Self::labelStackEncapControl),
        Zav::function(265, "ipsecGreEncapControl", &Self::ipsecGreEncapControl),
        Zav::function(266, "ipsecVtiEncapControl", &Self::ipsecVtiEncapControl),
        Zav::function(267, "greEncapControl", &Self::greEncapControl));
  }

  explicit TunnelFib(Zav::Name const& name);

  // ---- entry: the resolved tunnels
  TunnelFibEntry entry(TunnelId const& key) const { return lookup(entry_, key); }
  bool entryHas(TunnelId const& key) const { return entry_.isMemberOf(key); }
  U32 entryCount() const { return entry_.count(); }
  Entries::IteratorConst entryIteratorConst() const { return entry_.iteratorConst(); }
  Zav::Ptr<ZavPondo::CollectionControl> entryControl() const { return entry_.control(); }
  void entryIs(TunnelFibEntry const& entry) { ZavPondo::sharedIs<"entry">(*this, entry); }
  void newEntry(TunnelFibEntry const& entry) { ZavPondo::sharedNew<"entry">(*this, entry); }
  TunnelFibEntry& entryDirectWrite(TunnelId const& key) { return entry_.directEntry(key); }
  void entryCommit(TunnelFibEntry const* entry) { ZavPondo::sharedCommit<"entry">(*this, entry); }
  TunnelFibEntry entryDel(TunnelId const& key) { return ZavPondo::sharedDel<"entry">(*this, key); }
  void entryDelAll() { ZavPondo::sharedDelAll<"entry">(*this); }
  void entryNotify(TunnelId const& key) { ZavPondo::sharedNotify<"entry">(*this, key); }
  void entryNotifyCollection() { ZavPondo::sharedNotifyCollection<"entry">(*this); }
  void entryNotifyMountStatus() {}

  // ---- labelStackEncap: MPLS label stacks
  LabelStackEncap labelStackEncap(EncapId key) const { return lookup(labelStackEncap_, key); }
  bool labelStackEncapHas(EncapId key) const { return labelStackEncap_.isMemberOf(key); }
  U32 labelStackEncapCount() const { return labelStackEncap_.count(); }
  auto labelStackEncapIteratorConst() const { return labelStackEncap_.iteratorConst(); }
  Zav::Ptr<ZavPondo::CollectionControl> labelStackEncapControl() const {
    return labelStackEncap_.control();
  }
  void labelStackEncapIs(LabelStackEncap const& encap) {
    ZavPondo::sharedIs<"labelStackEncap">(*this, encap);
  }
  LabelStackEncap& labelStackEncapDirectWrite(EncapId key) {
    return labelStackEncap_.directEntry(key);
  }
  void labelStackEncapCommit(LabelStackEncap const* encap) {
    ZavPondo::sharedCommit<"labelStackEncap">(*this, encap);
  }
  LabelStackEncap labelStackEncapDel(EncapId key) {
    return ZavPondo::sharedDel<"labelStackEncap">(*this, key);
  }
  void labelStackEncapDelAll() { ZavPondo::sharedDelAll<"labelStackEncap">(*this); }
  void labelStackEncapNotify(EncapId const& key) {
    ZavPondo::sharedNotify<"labelStackEncap">(*this, key);
  }
  void labelStackEncapNotifyCollection() {
    ZavPondo::sharedNotifyCollection<"labelStackEncap">(*this);
  }
  void labelStackEncapNotifyMountStatus() {}

  // ---- ipsecGreEncap: GRE over IPsec
  IpsecGreEncap ipsecGreEncap(EncapId key) const { return lookup(ipsecGreEncap_, key); }
  bool ipsecGreEncapHas(EncapId key) const { return ipsecGreEncap_.isMemberOf(key); }
  U32 ipsecGreEncapCount() const { return ipsecGreEncap_.count(); }
  auto ipsecGreEncapIteratorConst() const { return ipsecGreEncap_.iteratorConst(); }
  Zav::Ptr<ZavPondo::CollectionControl> ipsecGreEncapControl() const {
    return ipsecGreEncap_.control();
  }
  void ipsecGreEncapIs(IpsecGreEncap const& encap) {
    ZavPondo::sharedIs<"ipsecGreEncap">(*this, encap);
  }
  IpsecGreEncap& ipsecGreEncapDirectWrite(EncapId key) { return ipsecGreEncap_.directEntry(key); }
  void ipsecGreEncapCommit(IpsecGreEncap const* encap) {
    ZavPondo::sharedCommit<"ipsecGreEncap">(*this, encap);
  }
  IpsecGreEncap ipsecGreEncapDel(EncapId key) {
    return ZavPondo::sharedDel<"ipsecGreEncap">(*this, key);
  }
  void ipsecGreEncapDelAll() { ZavPondo::sharedDelAll<"ipsecGreEncap">(*this); }
  void ipsecGreEncapNotify(EncapId const& key) {
    ZavPondo::sharedNotify<"ipsecGreEncap">(*this, key);
  }
  void ipsecGreEncapNotifyCollection() { ZavPondo::sharedNotifyCollection<"ipsecGreEncap">(*this); }
  void ipsecGreEncapNotifyMountStatus() {}

  // ---- ipsecVtiEncap: IPsec virtual tunnel interfaces
  IpsecVtiEncap ipsecVtiEncap(EncapId key) const { return lookup(ipsecVtiEncap_, key); }
  bool ipsecVtiEncapHas(EncapId key) const { return ipsecVtiEncap_.isMemberOf(key); }
  U32 ipsecVtiEncapCount() const { return ipsecVtiEncap_.count(); }
  auto ipsecVtiEncapIteratorConst() const { return ipsecVtiEncap_.iteratorConst(); }
  Zav::Ptr<ZavPondo::CollectionControl> ipsecVtiEncapControl() const {
    return ipsecVtiEncap_.control();
  }
  void ipsecVtiEncapIs(IpsecVtiEncap const& encap) {
    ZavPondo::sharedIs<"ipsecVtiEncap">(*this, encap);
  }
  IpsecVtiEncap& ipsecVtiEncapDirectWrite(EncapId key) { return ipsecVtiEncap_.directEntry(key); }
  void ipsecVtiEncapCommit(IpsecVtiEncap const* encap) {
    ZavPondo::sharedCommit<"ipsecVtiEncap">(*this, encap);
  }
  IpsecVtiEncap ipsecVtiEncapDel(EncapId key) {
    return ZavPondo::sharedDel<"ipsecVtiEncap">(*this, key);
  }
  void ipsecVtiEncapDelAll() { ZavPondo::sharedDelAll<"ipsecVtiEncap">(*this); }
  void ipsecVtiEncapNotify(EncapId const& key) {
    ZavPondo::sharedNotify<"ipsecVtiEncap">(*this, key);
  }
  void ipsecVtiEncapNotifyCollection() { ZavPondo::sharedNotifyCollection<"ipsecVtiEncap">(*this); }
  void ipsecVtiEncapNotifyMountStatus() {}

  // ---- greEncap: GRE
  GreEncap greEncap(EncapId key) const { return lookup(greEncap_, key); }
  bool greEncapHas(EncapId key) const { return greEncap_.isMemberOf(key); }
  U32 greEncapCount() const { return greEncap_.count(); }
  auto greEncapIteratorConst() const { return greEncap_.iteratorConst(); }
  Zav::Ptr<ZavPondo::CollectionControl> greEncapControl() const { return greEncap_.control(); }
  void greEncapIs(GreEncap const& encap) { ZavPondo::sharedIs<"greEncap">(*this, encap); }
  GreEncap& greEncapDirectWrite(EncapId key) { return greEncap_.directEntry(key); }
  void greEncapCommit(GreEncap const* encap) { ZavPondo::sharedCommit<"greEncap">(*this, encap); }
  GreEncap greEncapDel(EncapId key) { return ZavPondo::sharedDel<"greEncap">(*this, key); }
  void greEncapDelAll() { ZavPondo::sharedDelAll<"greEncap">(*this); }
  void greEncapNotify(EncapId const& key) { ZavPondo::sharedNotify<"greEncap">(*this, key); }
  void greEncapNotifyCollection() { ZavPondo::sharedNotifyCollection<"greEncap">(*this); }
  void greEncapNotifyMountStatus() {}

  void handleParent(Zav::Ptr<Zav::Entity> const& parent) override;

 private:
  template <typename Map>
  static typename Map::Member lookup(Map const& map, typename Map::Key const& key) {
    bool found = false;
    return map.safeLookup(key, found);
  }

  Entries entry_;
  Encaps<LabelStackEncap> labelStackEncap_;
  Encaps<IpsecGreEncap> ipsecGreEncap_;
  Encaps<IpsecVtiEncap> ipsecVtiEncap_;
  Encaps<GreEncap> greEncap_;
};

inline TunnelFib::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<TunnelFib> tunnelFibFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelFib
