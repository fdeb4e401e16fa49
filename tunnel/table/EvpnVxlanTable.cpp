#include <charconv>

#include <tunnel/basic/TunnelIntfId.h>
#include <tunnel/table/EvpnVxlanTable.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {
namespace {

constexpr std::string_view kernelPrefix = "t0x";
constexpr std::size_t maxIndexDigits = 11;

}  // namespace

Id64 EvpnVxlanTunnelTable::newId() {
  if (lastAllocatedId().value() >= maxId()) {
    Zav::throwRangeException("Reached maximum number of IDs.");
  }
  return lastAllocatedIdInc(Id64(1));
}

TunnelId EvpnVxlanTunnelTable::newTunnelId() {
  return TunnelId(TunnelId::convertToTunnelValue(evpnVxlanTunnel, newId().value()));
}

Zav::String EvpnVxlanTunnelTable::tunKernelIntfName(TunnelId const& tunnelIndex) {
  return Zav::format("t0x%llx", tunnelIndex.value() & ((U64{1} << 43) - 1));
}

// Only what `tunKernelIntfName` writes, in either case: an interface named "fa1" is no tunnel.
TunnelId EvpnVxlanTunnelTable::tunKernelIntfTunnelId(Zav::String const& tunKernelIntfName) {
  std::string_view const name = tunKernelIntfName;
  if (!name.starts_with(kernelPrefix)) return {};
  std::string_view const digits = name.substr(kernelPrefix.size());
  if (digits.empty() || digits.size() > maxIndexDigits) return {};
  U64 index = 0;
  auto const [end, error] = std::from_chars(digits.begin(), digits.end(), index, 16);
  if (error != std::errc() || end != digits.end()) return {};
  return TunnelId(TunnelId::convertToTunnelValue(evpnVxlanTunnel, index));
}

bool EvpnVxlanTunnelTable::isValidEvpnIntf(Tivor::IntfId intfId) {
  TunnelId const id(Tivor::DynamicTunnelIntfId::tunnelId(intfId));
  return id.isValid() && id.tunnelType() == evpnVxlanTunnel;
}

Zav::Ptr<EvpnVxlanTunnelTable> evpnVxlanTunnelTableFactory(Zav::Name const& name) {
  return Zav::allocate<EvpnVxlanTunnelTable>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::EvpnVxlanTunnelTable);
