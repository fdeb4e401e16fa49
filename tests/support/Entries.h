#pragma once

#include <tunnel/table/TunnelTable.h>

#include "support/Samples.h"

namespace Testing {

/// An entry of an LDP tunnel, whatever its type, with a head that `headBytes` gives.
template <typename Entry>
Entry withHead() {
  TunnelId const id = idOf(ldpTunnel, 0x100000005);
  Entry entry = [&] {
    if constexpr (std::constructible_from<Entry, TunnelId>) {
      return Entry(id);
    } else {
      return Entry(id, 0);
    }
  }();
  entry.tepIs(IpGenPrefix("10.0.0.9/32"));
  entry.nexthopTunnelIdIs(idOf(srTunnel, 0x1A));
  entry.entryPrefIs(40);
  return entry;
}

inline Bytes tepBytes() { return join({addressBytes(9), hex("20000000")}); }
inline Bytes headBytes() {
  return join({hex("0500000001300000"), tepBytes(), hex("1a00000000700000 28 000000")});
}

/// `withHead`, and vias 1 to `count`.
template <typename Entry>
Entry withVias(U32 count) {
  auto entry = withHead<Entry>();
  for (U32 slot = 0; slot != count; ++slot) entry.viaIs(slot, mplsVia(slot % 200 + 1));
  return entry;
}

template <typename Entry>
Bytes recordOf(Entry const& entry) {
  Bytes record(entry.serializeLen(), 0xEE);
  entry.serialize(record.data());
  return record;
}

/// `entry` writes exactly `record`, and reads it back over other content, from an odd address.
template <typename Entry>
void expectRecord(Entry const& entry, Bytes const& record, U32 sizeInMemory) {
  SCOPED_TRACE(Entry::_zavType.name);
  EXPECT_EQ(recordOf(entry), record);

  Bytes const shifted = join({zeros(1), record});
  auto const length = static_cast<U32>(record.size());
  Entry copy;
  EXPECT_EQ(copy.deserializeLen(&shifted[1], length), sizeInMemory);
  copy.deserialize(&shifted[1], length);
  EXPECT_EQ(copy, entry);

  Bytes const empty = recordOf(Entry());
  copy.deserialize(empty.data(), static_cast<U32>(empty.size()));
  EXPECT_TRUE(!copy);
}

}  // namespace Testing
