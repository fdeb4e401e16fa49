#pragma once

#include <tivor/Mpls.h>
#include <tunnel/table/EntryRecord.h>
#include <tunnel/table/ViaEntry.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// Whether a tunnel is offered to the tunnel RIB.
enum ContributionToTunnelRIB : U32 { contributing = 1, nonContributing = 2 };
ZAV_ENUM(ContributionToTunnelRIB, contributing, nonContributing);

/// A BGP labeled-unicast tunnel as forwarding needs it: its next hops, and one label operation for
/// all of them.
class BgpLuPushTunnelTableEntry : public WithRecord<BgpLuPushTunnelTableEntry, ViaEntry<Via>> {
 public:
  ZAV_VALUE(BgpLuPushTunnelTableEntry);

  BgpLuPushTunnelTableEntry() : BgpLuPushTunnelTableEntry(TunnelId()) {}
  explicit BgpLuPushTunnelTableEntry(TunnelId const& tunnelId)
      : WithRecord(tunnelId, TunnelEntryPref::invalidPref()) {}
  explicit BgpLuPushTunnelTableEntry(TunnelTableEntry const& head) : WithRecord(head) {}

  Tivor::MplsLabelOperation labels() const { return labels_; }
  void labelsIs(Tivor::MplsLabelOperation const& labels) { labels_ = labels; }

  /// Appends a via that leads into the tunnel `tid`, even if there is one already. A full entry
  /// stays as it is, and only the ring-buffer trace tells.
  void tunnelIdViaIs(TunnelId const& tid);

  static constexpr auto model() {
    using Self = BgpLuPushTunnelTableEntry;
    return Zav::extending<TunnelTableEntry>(
        keyOfTable(),
        viaAttribute(),
        Zav::settable(131, "labels", &Self::labels_),
        Zav::function(132, "tunnelIdViaIs", &Self::tunnelIdViaIs, "tid"),
        Quillo::byteFormFunctions<Self>(133));
  }

 private:
  Tivor::MplsLabelOperation labels_;
};

/// The same with the attributes of its BGP route, by which the tunnel RIB chooses.
class BgpLuTunnelTableEntry : public WithRecord<BgpLuTunnelTableEntry, BgpLuPushTunnelTableEntry> {
 public:
  ZAV_VALUE(BgpLuTunnelTableEntry);

  BgpLuTunnelTableEntry() : BgpLuTunnelTableEntry(TunnelId()) {}
  explicit BgpLuTunnelTableEntry(TunnelId const& tunnelId)
      : WithRecord(TunnelTableEntry(tunnelId, TunnelEntryPref::defaultBgpLuPref())) {}

  ContributionToTunnelRIB contribution() const { return contribution_; }
  void contributionIs(ContributionToTunnelRIB contribution) { contribution_ = contribution; }
  U32 bgpMetric() const { return bgpMetric_; }
  void bgpMetricIs(U32 metric) { bgpMetric_ = metric; }
  U32 bgpMetric2() const { return bgpMetric2_; }
  void bgpMetric2Is(U32 metric) { bgpMetric2_ = metric; }
  U32 bgpPref() const { return bgpPref_; }
  void bgpPrefIs(U32 pref) { bgpPref_ = pref; }
  U32 bgpPref2() const { return bgpPref2_; }
  void bgpPref2Is(U32 pref) { bgpPref2_ = pref; }
  float bgpLinkBw() const { return bgpLinkBw_; }
  void bgpLinkBwIs(float bandwidth) { bgpLinkBw_ = bandwidth; }

  static constexpr auto model() {
    using Self = BgpLuTunnelTableEntry;
    return Zav::extending<BgpLuPushTunnelTableEntry>(
        keyOfTable(),
        Quillo::byteFormFunctions<Self>(133),
        Zav::settable(258, "contribution", &Self::contribution_),
        Zav::settable(259, "bgpMetric", &Self::bgpMetric_),
        Zav::settable(260, "bgpMetric2", &Self::bgpMetric2_),
        Zav::settable(261, "bgpPref", &Self::bgpPref_),
        Zav::settable(262, "bgpPref2", &Self::bgpPref2_),
        Zav::settable(263, "bgpLinkBw", &Self::bgpLinkBw_));
  }

 private:
  ContributionToTunnelRIB contribution_ = nonContributing;
  U32 bgpMetric_ = 0;
  U32 bgpMetric2_ = 0;
  U32 bgpPref_ = 0;
  U32 bgpPref2_ = 0;
  float bgpLinkBw_ = 0;
};

static_assert(Zav::sharedLayout<BgpLuPushTunnelTableEntry, 14424> &&
              Zav::sharedLayout<BgpLuTunnelTableEntry, 14448>);

}  // namespace Tunnel::TunnelTable
