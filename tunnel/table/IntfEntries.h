#pragma once

#include <tunnel/basic/TunnelInfo.h>
#include <tunnel/table/EntryRecord.h>
#include <tunnel/table/ViaEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// A configured tunnel interface, with the next hops over which its far end is reached.
class L3IntfTunnelTableEntry : public ViaEntry<Via> {
 public:
  ZAV_VALUE(L3IntfTunnelTableEntry);

  L3IntfTunnelTableEntry() : ViaEntry({}, {}) {}
  L3IntfTunnelTableEntry(TunnelId const& tunnelId, TunnelEntryPref entryPref)
      : ViaEntry(tunnelId, entryPref) {}
  explicit L3IntfTunnelTableEntry(TunnelTableEntry const& head) : ViaEntry(head) {}

  /// By the head, then via by via; a list that another one continues comes first.
  bool operator<(L3IntfTunnelTableEntry const& other) const;

  /// Of the vias and the tunnel id.
  U32 hash() const;

  static constexpr auto model() {
    return Zav::extending<TunnelTableEntry>(
        Zav::constructor<TunnelId, TunnelEntryPref>("tunnelId", "entryPref"),
        viaAttribute(),
        Zav::function(131, "hash", &L3IntfTunnelTableEntry::hash));
  }
};

/// A tunnel interface with the endpoint record of its kind, which plays no part in its order.
template <typename Entry, typename TunnelInfo>
class IntfEntry : public WithRecord<Entry, L3IntfTunnelTableEntry> {
 public:
  TunnelInfo tunnelInfo() const { return tunnelInfo_; }
  void tunnelInfoIs(TunnelInfo const& tunnelInfo) { tunnelInfo_ = tunnelInfo; }

  U32 hash() const { return Zav::oneAtATimeHash(L3IntfTunnelTableEntry::hash(), tunnelInfo_); }

  static constexpr auto model() {
    return Zav::extending<L3IntfTunnelTableEntry>(
        IntfEntry::keyOfTable(),
        Zav::function(131, "hash", &IntfEntry::hash),
        Zav::settable(258, "tunnelInfo", &IntfEntry::tunnelInfo_),
        Quillo::byteFormFunctions<IntfEntry>(259));
  }

 protected:
  explicit IntfEntry(TunnelId const& tunnelId)
      : IntfEntry::WithRecord(tunnelId, TunnelEntryPref::invalidPref()) {}

 private:
  TunnelInfo tunnelInfo_;
};

/// A GRE tunnel interface.
class GreIntfTunnelTableEntry : public IntfEntry<GreIntfTunnelTableEntry, GreTunnelInfo> {
 public:
  ZAV_VALUE(GreIntfTunnelTableEntry);

  GreIntfTunnelTableEntry() : GreIntfTunnelTableEntry(TunnelId()) {}
  explicit GreIntfTunnelTableEntry(TunnelId const& tunnelId) : IntfEntry(tunnelId) {}
};

/// A tunnel interface for GRE over IPsec.
class IpsecGreIntfTunnelTableEntry
    : public IntfEntry<IpsecGreIntfTunnelTableEntry, IpsecGreTunnelInfo> {
 public:
  ZAV_VALUE(IpsecGreIntfTunnelTableEntry);

  IpsecGreIntfTunnelTableEntry() : IpsecGreIntfTunnelTableEntry(TunnelId()) {}
  explicit IpsecGreIntfTunnelTableEntry(TunnelId const& tunnelId) : IntfEntry(tunnelId) {}
};

/// An IPsec virtual tunnel interface.
class IpsecVtiIntfTunnelTableEntry
    : public IntfEntry<IpsecVtiIntfTunnelTableEntry, IpsecVtiTunnelInfo> {
 public:
  ZAV_VALUE(IpsecVtiIntfTunnelTableEntry);

  IpsecVtiIntfTunnelTableEntry() : IpsecVtiIntfTunnelTableEntry(TunnelId()) {}
  explicit IpsecVtiIntfTunnelTableEntry(TunnelId const& tunnelId) : IntfEntry(tunnelId) {}
};

static_assert(Zav::sharedLayout<GreIntfTunnelTableEntry, 14448> &&
              Zav::sharedLayout<IpsecGreIntfTunnelTableEntry, 14452> &&
              Zav::sharedLayout<IpsecVtiIntfTunnelTableEntry, 14432>);

}  // namespace Tunnel::TunnelTable
