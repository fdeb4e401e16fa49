#pragma once

// The two tables of nexthop tunnels. Unlike the tables of the sources, they keep their rows in
// process memory and send every change, rows included, to their peers; they have no mount path,
// no counters, and no fixed identity: their users set `tableType` and `tunnelTableId`.

#include <brel/Chip.h>
#include <tunnel/basic/HwTunnelKey.h>
#include <tunnel/basic/TunnelId.h>
#include <tunnel/table/NexthopInfo.h>
#include <tunnel/table/TableBases.h>
#include <zav/core/HashMap.h>

namespace Tunnel::TunnelTable {

/// Per tunnel, its layer-3 description; and a number that belongs to the table's user.
class NexthopTunnelTable : public TunnelTableBase {
 public:
  ZAV_ENTITY(NexthopTunnelTable);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<NexthopTunnelTable>;

  class NotifieeConst : public Zav::NotifieeOf<NexthopTunnelTable, TunnelTableBase::NotifieeConst> {
   public:
    virtual void onEntry(TunnelId const& /*key*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
    virtual void onNextAvailableIndex() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = NexthopTunnelTable;
    return Zav::extending<TunnelTableBase>(
        Zav::streamAdapter(),
        Zav::members(386, "entry", &Self::entry_, &NotifieeConst::onEntry),
        Zav::scalar(387,
                    "nextAvailableIndex",
                    &Self::nextAvailableIndex_,
                    &NotifieeConst::onNextAvailableIndex));
  }

  explicit NexthopTunnelTable(Zav::Name const& name) : TunnelTableBase(name) {}

  /// The default record for a tunnel without one.
  NexthopTunnelL3Info entry(TunnelId const& key) const { return entry_.get(key); }
  bool entryHas(TunnelId const& key) const { return entry_.isMemberOf(key); }
  U32 entryCount() const { return entry_.count(); }
  auto entryIteratorConst() const { return entry_.iteratorConst(); }
  void entryIs(TunnelId const& key, NexthopTunnelL3Info const& info) {
    Zav::membersIs<"entry">(*this, key, info);
  }
  NexthopTunnelL3Info entryDel(TunnelId const& key) { return Zav::membersDel<"entry">(*this, key); }
  void entryDelAll() { Zav::membersDelAll<"entry">(*this); }
  void entryNotify(TunnelId const& key) { Zav::notify<"entry">(*this, key); }

  /// Kept, observed and sent; the table itself neither reads nor advances it.
  U32 nextAvailableIndex() const { return nextAvailableIndex_; }
  void nextAvailableIndexIs(U32 index) { Zav::scalarIs<"nextAvailableIndex">(*this, index); }

 private:
  Zav::HashMap2018<TunnelId, NexthopTunnelL3Info> entry_;
  U32 nextAvailableIndex_ = 0;
};

/// Per tunnel, its layer-2 description and hardware counter; and the tunnel of each hardware key.
class NexthopHwTunnelTable : public TunnelTableBase {
 public:
  ZAV_ENTITY(NexthopHwTunnelTable);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<NexthopHwTunnelTable>;

  class NotifieeConst
      : public Zav::NotifieeOf<NexthopHwTunnelTable, TunnelTableBase::NotifieeConst> {
   public:
    virtual void onEntry(TunnelId const& /*key*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
    virtual void onHwKeyToTunnelId(HwTunnelKey const& /*key*/) {}
    virtual void onHwKeyToTunnelIdzavImmediate() {}
    virtual void onHwKeyToTunnelId() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = NexthopHwTunnelTable;
    return Zav::extending<TunnelTableBase>(
        Zav::streamAdapter(),
        Zav::members(386, "entry", &Self::entry_, &NotifieeConst::onEntry),
        Zav::members(387,
                     "hwKeyToTunnelId",
                     &Self::hwKeyToTunnelId_,
                     &NotifieeConst::onHwKeyToTunnelId),
        Zav::function(388,
                      "tunnelIdFromPlatformKey",
                      &Self::tunnelIdFromPlatformKey,
                      "counterIndex",
                      "chipId"));
  }

  explicit NexthopHwTunnelTable(Zav::Name const& name) : TunnelTableBase(name) {}

  /// The default record for a tunnel without one.
  NexthopTunnelL2Info entry(TunnelId const& key) const { return entry_.get(key); }
  bool entryHas(TunnelId const& key) const { return entry_.isMemberOf(key); }
  U32 entryCount() const { return entry_.count(); }
  auto entryIteratorConst() const { return entry_.iteratorConst(); }
  void entryIs(TunnelId const& key, NexthopTunnelL2Info const& info) {
    Zav::membersIs<"entry">(*this, key, info);
  }
  NexthopTunnelL2Info entryDel(TunnelId const& key) { return Zav::membersDel<"entry">(*this, key); }
  void entryDelAll() { Zav::membersDelAll<"entry">(*this); }
  void entryNotify(TunnelId const& key) { Zav::notify<"entry">(*this, key); }

  /// The null tunnel id for a key without a tunnel.
  TunnelId hwKeyToTunnelId(HwTunnelKey const& key) const { return hwKeyToTunnelId_.get(key); }
  bool hwKeyToTunnelIdHas(HwTunnelKey const& key) const { return hwKeyToTunnelId_.isMemberOf(key); }
  U32 hwKeyToTunnelIdCount() const { return hwKeyToTunnelId_.count(); }
  auto hwKeyToTunnelIdIteratorConst() const { return hwKeyToTunnelId_.iteratorConst(); }
  void hwKeyToTunnelIdIs(HwTunnelKey const& key, TunnelId const& tunnelId) {
    Zav::membersIs<"hwKeyToTunnelId">(*this, key, tunnelId);
  }
  TunnelId hwKeyToTunnelIdDel(HwTunnelKey const& key) {
    return Zav::membersDel<"hwKeyToTunnelId">(*this, key);
  }
  void hwKeyToTunnelIdDelAll() { Zav::membersDelAll<"hwKeyToTunnelId">(*this); }
  void hwKeyToTunnelIdNotify(HwTunnelKey const& key) { Zav::notify<"hwKeyToTunnelId">(*this, key); }

  /// The tunnel whose counter the hardware knows by this index on this chip; the null tunnel id
  /// for an unknown key, and for the null chip whatever the table holds.
  TunnelId tunnelIdFromPlatformKey(U64 const& counterIndex, Brel::ChipId chipId) const;

 private:
  Zav::HashMap2018<TunnelId, NexthopTunnelL2Info> entry_;
  Zav::HashMap2018<HwTunnelKey, TunnelId> hwKeyToTunnelId_;
};

Zav::Ptr<NexthopTunnelTable> nexthopTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<NexthopHwTunnelTable> nexthopHwTunnelTableFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
