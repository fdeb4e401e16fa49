/*
 * Binds each source of tunnels to the shared-memory pattern: a class picks its row, its base, a
 * tunnel type and a table identifier, and SharedTunnelTable supplies the storage, the reads, the
 * writes and the notifications. Each class names itself as the first argument, because the pattern
 * casts itself back to that type when it writes or notifies. A writer stores a row with entryIs,
 * or fills it in place and then commits it; readers find it by tunnel id. The identifier is set
 * during construction, and a later tunnelTableIdIs on the table throws.
 */
#pragma once

// The tables in which the sources of tunnels publish them, one per source.

#include <tunnel/table/BgpLuEntries.h>
#include <tunnel/table/FrrEntries.h>
#include <tunnel/table/IgpEntries.h>
#include <tunnel/table/IntfEntries.h>
#include <tunnel/table/NexthopGroupEntry.h>
#include <tunnel/table/SharedTable.h>
#include <tunnel/table/SrTeEntry.h>
#include <tunnel/table/StaticEntry.h>

namespace Tunnel::TunnelTable {

// Has a tunnel type of its own beside bgpLuTunnel, and the difference matters:
// contributeToTunnelRib is false for bgpLuPushTunnel and true for bgpLuTunnel.
class BgpLuPushTunnelTable
    : public SharedTunnelTable<BgpLuPushTunnelTable, BgpLuPushTunnelTableEntry, TunnelTableBase,
                               bgpLuPushTunnel, bgpLuPushTunnelTable> {
 public:
  ZAV_ENTITY(BgpLuPushTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

class BgpLuTunnelTable : public SharedTunnelTable<BgpLuTunnelTable, BgpLuTunnelTableEntry,
                                                  TunnelTableBase, bgpLuTunnel, bgpLuTunnelTable> {
 public:
  ZAV_ENTITY(BgpLuTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

/// Where LDP publishes its tunnels, one per FEC.
class LdpTunnelTable : public SharedTunnelTable<LdpTunnelTable, LdpTunnelTableEntry,
                                                TunnelTableBase, ldpTunnel, ldpTunnelTable> {
 public:
  ZAV_ENTITY(LdpTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

// contributeToTunnelRib falls to its default for rsvpTunnel, as it does for tiLfaTunnel, and
// answers false.
class RsvpTunnelTable : public SharedTunnelTable<RsvpTunnelTable, RsvpTunnelTableEntry,
                                                 TunnelTableBase, rsvpTunnel, rsvpTunnelTable> {
 public:
  ZAV_ENTITY(RsvpTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

class TiLfaTunnelTable : public SharedTunnelTable<TiLfaTunnelTable, TiLfaTunnelTableEntry,
                                                  TunnelTableBase, tiLfaTunnel, tiLfaTunnelTable> {
 public:
  ZAV_ENTITY(TiLfaTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

// Not to be confused with the segment lists below: srTunnel is among the types that contribute to
// the tunnel RIB, srTeSegmentListTunnel is not.
class SrTunnelTable : public SharedTunnelTable<SrTunnelTable, SrTunnelTableEntry, TunnelTableBase,
                                               srTunnel, srTunnelTable> {
 public:
  ZAV_ENTITY(SrTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

/// The segment lists of SR-TE policies, which a state dump can show.
class SrTeSegmentListTunnelTable
    : public SharedTunnelTable<SrTeSegmentListTunnelTable, SrTeSegmentListTunnelTableEntry,
                               TunnelTableBase, srTeSegmentListTunnel, srTeSegmentListTunnelTable> {
 public:
  ZAV_ENTITY(SrTeSegmentListTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;

  // Hides the inherited model so that dumpState can stand between entry and entryControl.
  static constexpr auto model() {
    // The base is extended directly, so entry and entryControl must both be listed again. The
    // inherited model would number them 386 and 387; here dumpState takes 387 and entryControl
    // moves to 388.
    return Zav::extending<TunnelTableBase>(entryAttribute(386),
                                           Zav::function(387,
                                                         "dumpState",
                                                         &SrTeSegmentListTunnelTable::dumpState,
                                                         "dumpCtx",
                                                         "indentCount"),
                                           entryControlAttribute(388));
  }

  void dumpState(Zav::Ptr<Brel::DumpContext const> const& dumpCtx, U32 indentCount) const;
};

// A row built from a tunnel id alone starts with the default static preference, not with the
// invalid one that a segment list gets.
class StaticTunnelTable
    : public SharedTunnelTable<StaticTunnelTable, StaticTunnelTableEntry, TunnelTableBase,
                               staticTunnel, staticTunnelTable> {
 public:
  ZAV_ENTITY(StaticTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

class NexthopGroupTunnelTable
    : public SharedTunnelTable<NexthopGroupTunnelTable, NexthopGroupTunnelTableEntry,
                               TunnelTableBase, nexthopGroupTunnel, nexthopGroupTunnelTable> {
 public:
  ZAV_ENTITY(NexthopGroupTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

// The interface tables derive from L3IntfTunnelTableBase, whose constructor sets the table type;
// the pattern skips that step for them and sets only the identifier.
class GreIntfTunnelTable
    : public SharedTunnelTable<GreIntfTunnelTable, GreIntfTunnelTableEntry, L3IntfTunnelTableBase,
                               staticInterfaceTunnel, greTunnelInterfaceTunnelTable> {
 public:
  ZAV_ENTITY(GreIntfTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

// Shares its tunnel type with the other two interface tables, so only the table identifier tells
// them apart. For one interface id, newTunnelId gives the same tunnel id in all three.
class IpsecGreIntfTunnelTable
    : public SharedTunnelTable<IpsecGreIntfTunnelTable, IpsecGreIntfTunnelTableEntry,
                               L3IntfTunnelTableBase, staticInterfaceTunnel,
                               ipsecGreTunnelInterfaceTunnelTable> {
 public:
  ZAV_ENTITY(IpsecGreIntfTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

class IpsecVtiIntfTunnelTable
    : public SharedTunnelTable<IpsecVtiIntfTunnelTable, IpsecVtiIntfTunnelTableEntry,
                               L3IntfTunnelTableBase, staticInterfaceTunnel,
                               ipsecVtiTunnelInterfaceTunnelTable> {
 public:
  ZAV_ENTITY(IpsecVtiIntfTunnelTable);
  using SharedTunnelTable::SharedTunnelTable;
};

// Each factory returns a newly allocated table, so two calls with one name make two objects.
Zav::Ptr<BgpLuPushTunnelTable> bgpLuPushTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<BgpLuTunnelTable> bgpLuTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<LdpTunnelTable> ldpTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<RsvpTunnelTable> rsvpTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<TiLfaTunnelTable> tiLfaTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<SrTunnelTable> srTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<SrTeSegmentListTunnelTable> srTeSegmentListTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<StaticTunnelTable> staticTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<NexthopGroupTunnelTable> nexthopGroupTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<GreIntfTunnelTable> greIntfTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<IpsecGreIntfTunnelTable> ipsecGreIntfTunnelTableFactory(Zav::Name const& name);
Zav::Ptr<IpsecVtiIntfTunnelTable> ipsecVtiIntfTunnelTableFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
