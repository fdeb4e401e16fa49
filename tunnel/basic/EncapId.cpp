/*
 * Packs a type and an index into the single number of an EncapId, gives the types their
 * command-line texts, and defines the reflection data of the header's types.
 */
#include <tunnel/basic/EncapId.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {

// Type 4 with index 5 gives 0x40000005. An index of 0x10000000 would run into the type's bits, so
// it is refused before the old value is touched.
void EncapId::encapValueIs(EncapType type, U32 index) {
  if (index > EncapIdConstants::encapIndexMask()) Zav::throwRangeException("Invalid 'encapIndex'");
  encapIdValue_ = U32{type} << EncapIdConstants::encapTypePos() | index;
}

Zav::String EncapId::typeCliStrep(EncapType type, bool json) {
  switch (type) {
    case invalidEncap:
      return "Invalid";
    case greEncap:
      return "GRE";
    case ipSecEncap:
      return "IPsec";
    case ipSecGreEncap:
      return json ? "GREoverIPsec" : "GRE over IPsec";
    case mplsEncap:
      return "MPLS";
  }
  // Reached for type numbers without an enumerator, which a raw 32-bit value can contain.
  return {};
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENUM(Tunnel::TunnelTable, EncapType);
ZAV_DEFINE(Tunnel::TunnelTable::EncapIdConstants);
ZAV_DEFINE(Tunnel::TunnelTable::EncapId);
