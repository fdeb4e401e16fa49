/*
 * Pairs a 64-bit index with a chip to form a key that can be ordered, hashed and reached by
 * reflection.
 */
#pragma once

#include <utility>

#include <brel/Chip.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

ZAV_FORMS;

/// Names a tunnel in the forwarding hardware: an index, and the chip that holds it.
class HwTunnelKey {
 public:
  ZAV_VALUE(HwTunnelKey);

  HwTunnelKey() = default;
  HwTunnelKey(U64 index, Brel::ChipId chipId) : index_(index), chipId_(chipId) {}

  U64 index() const { return index_; }
  Brel::ChipId chipId() const { return chipId_; }

  // The index decides first and the chip breaks ties: index 1 on chip 2 comes before index 2 on
  // chip 1.
  bool operator<(HwTunnelKey other) const {
    return std::pair(index(), chipId()) < std::pair(other.index(), other.chipId());
  }
  // Mixes in both fields, as the same index on two chips names two tunnels.
  U32 hash() const { return Zav::mixedHash(index(), chipId().value()); }

  static constexpr auto model() {
    return Zav::attributes(Zav::argument(2, "index", &HwTunnelKey::index_),
                           Zav::argument(3, "chipId", &HwTunnelKey::chipId_),
                           Zav::function(4, "hash", &HwTunnelKey::hash));
  }

 private:
  U64 index_ = 0;
  Brel::ChipId chipId_;
};

}  // namespace Tunnel::TunnelTable
