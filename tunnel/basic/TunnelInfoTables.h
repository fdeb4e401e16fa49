#pragma once

// Sets of endpoint records, one entity type per kind of record, which a process fills and its
// peers follow.

#include <tunnel/basic/TunnelInfo.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>

namespace Tunnel {

/// The pattern of the four tables: a set of `Info` records, each member with a flag of its own.
/// The record is the key, so two records that differ in any stored field are two members; a member
/// whose flag is false is still a member.
template <typename Self, typename Info>
class TunnelInfoTable : public Zav::Entity {
 public:
  using Entries = Zav::HashMap2018<Info, bool>;
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<Self>;

  class NotifieeConst : public Zav::NotifieeOf<Self, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    virtual void onEntry(Info const& /*info*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(
        Zav::streamAdapter(),
        Zav::members(258, "entry", &TunnelInfoTable::entry_, &NotifieeConst::onEntry));
  }

  explicit TunnelInfoTable(Zav::Name const& name) : Entity(name) {}

  /// False for a record that is no member, as for one whose flag is false.
  bool entry(Info const& info) const { return entry_.get(info); }
  bool entryHas(Info const& info) const { return entry_.isMemberOf(info); }
  U32 entryCount() const { return entry_.count(); }
  typename Entries::IteratorConst entryIteratorConst() const { return entry_.iteratorConst(); }
  typename Entries::IteratorConst entryIteratorConst(Info const& info) const {
    return entry_.iteratorConst(info);
  }

  /// Adds the record, or changes its flag.
  void entryIs(Info const& info, bool flag) { Zav::membersIs<"entry">(self(), info, flag); }

  /// The flag that the record had, or false when it was no member.
  bool entryDel(Info const& info) { return Zav::membersDel<"entry">(self(), info); }
  void entryDelAll() { Zav::membersDelAll<"entry">(self()); }
  void entryNotify(Info const& info) { Zav::notify<"entry">(self(), info); }

 private:
  Self& self() { return static_cast<Self&>(*this); }

  Entries entry_;
};

template <typename Self, typename Info>
TunnelInfoTable<Self, Info>::NotifieeConst::~NotifieeConst() = default;

/// The endpoint records of plain L3 tunnels.
class L3TunnelInfoTable : public TunnelInfoTable<L3TunnelInfoTable, L3TunnelInfo> {
 public:
  ZAV_ENTITY(L3TunnelInfoTable);
  using TunnelInfoTable::TunnelInfoTable;
};

/// The endpoint records of GRE tunnels.
class GreTunnelInfoTable : public TunnelInfoTable<GreTunnelInfoTable, GreTunnelInfo> {
 public:
  ZAV_ENTITY(GreTunnelInfoTable);
  using TunnelInfoTable::TunnelInfoTable;
};

/// The endpoint records of GRE tunnels protected by IPsec.
class IpsecGreTunnelInfoTable
    : public TunnelInfoTable<IpsecGreTunnelInfoTable, IpsecGreTunnelInfo> {
 public:
  ZAV_ENTITY(IpsecGreTunnelInfoTable);
  using TunnelInfoTable::TunnelInfoTable;
};

/// The endpoint records of IPsec virtual tunnel interfaces.
class IpsecVtiTunnelInfoTable
    : public TunnelInfoTable<IpsecVtiTunnelInfoTable, IpsecVtiTunnelInfo> {
 public:
  ZAV_ENTITY(IpsecVtiTunnelInfoTable);
  using TunnelInfoTable::TunnelInfoTable;
};

Zav::Ptr<L3TunnelInfoTable> l3TunnelInfoTableFactory(Zav::Name const& name);
Zav::Ptr<GreTunnelInfoTable> greTunnelInfoTableFactory(Zav::Name const& name);
Zav::Ptr<IpsecGreTunnelInfoTable> ipsecGreTunnelInfoTableFactory(Zav::Name const& name);
Zav::Ptr<IpsecVtiTunnelInfoTable> ipsecVtiTunnelInfoTableFactory(Zav::Name const& name);

}  // namespace Tunnel
