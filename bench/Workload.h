#pragma once

// What every contender does alike: LDP tunnels with three vias each, whose 268-byte records a
// store keeps under their tunnel ids, reached in a random order.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <tunnel/table/TunnelTable.h>

namespace Bench {

using Tunnel::TunnelTable::LdpTunnelTableEntry;
using Tunnel::TunnelTable::TunnelId;

inline constexpr U32 viasPerTunnel = 3;
inline constexpr U32 recordBytes = 64 + viasPerTunnel * 68;

inline TunnelId tunnelOf(U64 index) {
  return TunnelId(TunnelId::convertToTunnelValue(Tunnel::TunnelTable::ldpTunnel, index));
}

/// The values that every entry shares, built from their text once: reading text is not what is
/// measured.
struct Parts {
  Parts() {
    for (U32 slot = 0; slot != viasPerTunnel; ++slot) {
      std::string const n = std::to_string(slot + 1);
      vias[slot] = Tunnel::TunnelTable::MplsVia(
          Tivor::IpGenAddr("198.51.100." + n),
          Tivor::IntfId("Ethernet" + n),
          Tivor::MplsLabelOperation::push({100000 + slot, 200000 + slot, 300000 + slot}));
    }
  }

  Tivor::IpGenPrefix tep{"192.0.2.1/32"};
  Tunnel::TunnelTable::MplsVia vias[viasPerTunnel];
};

inline Parts const& parts() {
  static Parts const shared;
  return shared;
}

/// Tunnel `index`, as it stands after its `version`th change.
inline LdpTunnelTableEntry entryOf(U64 index, U32 version) {
  LdpTunnelTableEntry entry(tunnelOf(index));
  entry.tepIs(parts().tep);
  entry.igpMetricIs(version);
  for (U32 slot = 0; slot != viasPerTunnel; ++slot) {
    entry.viaIs(Tunnel::TunnelTable::ViaIndex(slot), parts().vias[slot]);
  }
  return entry;
}

/// Tunnel indices 1 to `rows`, shuffled alike in every run.
inline std::vector<U64> shuffled(U64 rows, U64 seed) {
  std::vector<U64> order(rows);
  std::iota(order.begin(), order.end(), U64{1});
  std::shuffle(order.begin(), order.end(), std::mt19937_64(seed));
  return order;
}

/// A directory on a memory file system where there is one, removed with all it holds.
class Scratch {
 public:
  Scratch() {
    std::filesystem::path const base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tunnel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  Scratch(Scratch const&) = delete;
  Scratch& operator=(Scratch const&) = delete;
  ~Scratch() { std::filesystem::remove_all(path_); }

  std::string const& path() const { return path_; }
  std::string operator/(std::string const& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace Bench
