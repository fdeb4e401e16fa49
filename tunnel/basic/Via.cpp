/*
 * Gives the next-hop types their order, and the set that shares labels its hash as well. The
 * single next hops compare as `Via` first and turn to their own field only on a tie, while the set
 * compares its labels before its members.
 */
#include <tuple>

#include <tunnel/basic/Via.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

bool Via::operator<(Via const& other) const {
  return std::tie(intfId_, nexthop_) < std::tie(other.intfId_, other.nexthop_);
}

bool TunnelVia::operator<(TunnelVia const& other) const {
  return Via::operator==(other) ? encapId_ < other.encapId_ : Via::operator<(other);
}

bool MplsVia::operator<(MplsVia const& other) const {
  return Via::operator==(other) ? labels_ < other.labels_ : Via::operator<(other);
}

bool BgpLuVia::operator<(BgpLuVia const& other) const {
  if (labels_ != other.labels_) return labels_ < other.labels_;
  // A smaller set sorts first whatever it holds. Equal counts also let the loop below test one
  // iterator for both.
  if (viaCount() != other.viaCount()) return viaCount() < other.viaCount();
  for (auto mine = viaIteratorConst(), theirs = other.viaIteratorConst(); mine; ++mine, ++theirs) {
    if (mine.key() != theirs.key()) return mine.key() < theirs.key();
  }
  return false;
}

U32 BgpLuVia::hash() const {
  Zav::OneAtATimeHash hasher;
  Zav::feed(hasher, labels_);
  for (auto const& [key, flag] : viaIteratorConst()) Zav::feed(hasher, key);
  return hasher.result();
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::Via);
ZAV_DEFINE(Tunnel::TunnelTable::TunnelVia);
ZAV_DEFINE(Tunnel::TunnelTable::MplsVia);
ZAV_DEFINE(Tunnel::TunnelTable::BgpLuVia);
