/*
 * Converts a static tunnel's name between a string and the entry's fixed byte array.
 */
#include <span>
#include <string>

#include <tunnel/table/StaticEntry.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

Zav::String StaticTunnelTableEntry::getName() const {
  // The length comes from the count, not from a terminator, so a zero byte inside the name is
  // kept.
  return std::string(reinterpret_cast<char const*>(name_.bytes().data()), name_.count());
}

void StaticTunnelTableEntry::setName(Zav::String const& name) {
  std::string_view const kept = name.view().substr(0, NameBytes::capacity);
  name_.set(std::as_bytes(std::span(kept)), static_cast<U32>(kept.size()));
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE(Tunnel::TunnelTable::NameIndex);
ZAV_DEFINE(Tunnel::TunnelTable::StaticTunnelTableEntry);
