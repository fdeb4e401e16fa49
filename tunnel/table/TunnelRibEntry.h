#pragma once

#include <brel/Dump.h>
#include <quillo/ByteForm.h>
#include <quillo/PodArray.h>
#include <tivor/IpAddr.h>
#include <tunnel/basic/TunnelId.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// The row of a tunnel RIB: the tunnels that reach one endpoint (`tep`), and the metrics and
/// preferences with which they do.
class TunnelRibEntry {
 public:
  ZAV_VALUE(TunnelRibEntry);

  /// A position among the entry's tunnels.
  class TunnelIdCollIndex : public Zav::ArrayIndex<TunnelIdCollIndex, U16, U32{512}> {
   public:
    ZAV_VALUE(TunnelIdCollIndex);
    using ArrayIndex::ArrayIndex;
  };

  using TunnelIds = Quillo::PodArray<TunnelId, TunnelIdCollIndex, TunnelIdCollIndex::maxSize()>;

  TunnelRibEntry() : TunnelRibEntry(Tivor::IpGenPrefix()) {}
  explicit TunnelRibEntry(Tivor::IpGenPrefix const& tep) : tep_(tep) {}

  Tivor::IpGenPrefix tep() const { return tep_; }
  U32 metric() const { return metric_; }
  void metricIs(U32 metric) { metric_ = metric; }
  U32 metric2() const { return metric2_; }
  void metric2Is(U32 metric) { metric2_ = metric; }
  U32 pref() const { return pref_; }
  void prefIs(U32 pref) { pref_ = pref; }
  U32 pref2() const { return pref2_; }
  void pref2Is(U32 pref) { pref2_ = pref; }
  U8 entryPref() const { return entryPref_; }
  void entryPrefIs(U8 entryPref) { entryPref_ = entryPref; }

  // The tunnels as a set. Adding a 513th raises `Zav::RangeException`. Removing one moves the last
  // into its place, and entries that list the same tunnels in another order are not equal.
  void addTunnelId(TunnelId const& tid);
  void delTunnelId(TunnelId const& tid);
  bool hasTunnelId(TunnelId const& tid) const;

  // The tunnels slot by slot, which allows holes and repeats.
  TunnelId tunnelId(TunnelIdCollIndex index) const { return tunnelId_.get(index); }
  bool tunnelIdHas(TunnelIdCollIndex index) const { return tunnelId_.isMemberOf(index); }
  U32 tunnelIdCount() const { return tunnelId_.count(); }
  TunnelIds::IteratorConst tunnelIdIteratorConst() const { return tunnelId_.iteratorConst(); }
  TunnelIds::Iterator tunnelIdIterator() { return tunnelId_.iterator(); }
  void tunnelIdIs(TunnelIdCollIndex index, TunnelId const& tid) { tunnelId_.set(index, tid); }
  TunnelId tunnelIdDel(TunnelIdCollIndex index) { return tunnelId_.remove(index); }
  TunnelId tunnelIdDel(TunnelIds::Iterator const& position) { return tunnelId_.remove(position); }
  void tunnelIdDelAll() { tunnelId_.removeAll(); }

  void dumpState(Zav::Ptr<Brel::DumpContext const> const& ctx, U32 indentCount) const;

  // The record in shared memory; see <quillo/ByteForm.h>.
  void serialize(Zav::VoidPtr buf) const;
  U32 serializeLen() const;
  void deserialize(Zav::VoidPtrConst buf, U32 serializedLen);
  U32 deserializeLen(Zav::VoidPtrConst buf, U32 serializedLen) const;

  static constexpr auto model() {
    return Zav::attributes(
        Zav::unstreamed(),
        Zav::argument(2, "tep", &TunnelRibEntry::tep_),
        Zav::settable(3, "metric", &TunnelRibEntry::metric_),
        Zav::settable(4, "metric2", &TunnelRibEntry::metric2_),
        Zav::settable(5, "pref", &TunnelRibEntry::pref_),
        Zav::settable(6, "pref2", &TunnelRibEntry::pref2_),
        Zav::settable(7, "entryPref", &TunnelRibEntry::entryPref_),
        Zav::collection(8, "tunnelId", &TunnelRibEntry::tunnelId_),
        Zav::function(9, "addTunnelId", &TunnelRibEntry::addTunnelId, "tid"),
        Zav::function(10, "delTunnelId", &TunnelRibEntry::delTunnelId, "tid"),
        Zav::function(11, "hasTunnelId", &TunnelRibEntry::hasTunnelId, "tid"),
        Zav::function(12, "dumpState", &TunnelRibEntry::dumpState, "ctx", "indentCount"),
        Quillo::byteFormFunctions<TunnelRibEntry>(13));
  }

 private:
  /// At the first slot that holds `tid`, or at the end.
  TunnelIds::IteratorConst find(TunnelId const& tid) const;

  Tivor::IpGenPrefix tep_;
  U32 metric_ = 0;
  U32 metric2_ = 0;
  U32 pref_ = 0;
  U32 pref2_ = 0;
  U8 entryPref_ = 0;
  Zav::Padding<3> padding_;
  TunnelIds tunnelId_;
};

static_assert(Zav::sharedLayout<TunnelRibEntry, 4144>);

}  // namespace Tunnel::TunnelTable
