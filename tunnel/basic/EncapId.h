#pragma once

#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// The kind of headers that the forwarding plane puts on a tunnelled packet.
enum EncapType : U32 {
  invalidEncap = 0,
  greEncap = 1,
  ipSecEncap = 2,
  ipSecGreEncap = 3,
  mplsEncap = 4,
};
ZAV_ENUM(EncapType, invalidEncap, greEncap, ipSecEncap, ipSecGreEncap, mplsEncap);

/// Publishes the layout of an `EncapId`; it holds nothing.
class EncapIdConstants {
 public:
  ZAV_VALUE(EncapIdConstants);

  EncapIdConstants() = default;

  static constexpr U32 encapTypeMask() { return 0xF0000000; }
  static constexpr U32 encapIndexMask() { return 0x0FFFFFFF; }
  static constexpr U8 encapTypePos() { return 28; }

  static constexpr auto model() {
    return Zav::attributes(Zav::constant(2, "encapTypeMask", &encapTypeMask),
                           Zav::constant(3, "encapIndexMask", &encapIndexMask),
                           Zav::constant(4, "encapTypePos", &encapTypePos));
  }
};

/// Names one encapsulation, by type and index: the key of the FIB's encapsulation tables, and what
/// a `TunnelVia` puts on its packets. Every 32-bit number is one.
class EncapId {
 public:
  ZAV_VALUE(EncapId);

  EncapId() = default;
  EncapId(EncapType type, U32 index) { encapValueIs(type, index); }

  EncapType encapType() const {
    return EncapType{encapIdValue_ >> EncapIdConstants::encapTypePos()};
  }
  U32 encapIndex() const { return encapIdValue_ & EncapIdConstants::encapIndexMask(); }

  /// Refuses an index of 2^28 or more.
  void encapValueIs(EncapType type, U32 index);

  U32 encapIdValue() const { return encapIdValue_; }
  void encapIdValueIs(U32 value) { encapIdValue_ = value; }

  // The type as the command line shows it; empty for one without a name.
  Zav::String typeCliStr(bool json) const { return typeCliStrep(encapType(), json); }
  static Zav::String typeCliStrep(EncapType type, bool json);

  bool operator<(EncapId other) const { return encapIdValue_ < other.encapIdValue_; }
  U32 hash() const { return Zav::mixedHash(encapIdValue_); }

  static constexpr auto model() {
    return Zav::attributes(
        Zav::constructor<EncapType, U32>("encapType", "encapIndex"),
        Zav::computed(2, "encapType", &EncapId::encapType),
        Zav::computed(3, "encapIndex", &EncapId::encapIndex),
        Zav::settable(4, "encapIdValue", &EncapId::encapIdValue_),
        Zav::function(5, "encapValueIs", &EncapId::encapValueIs, "encapType", "encapIndex"),
        Zav::function(6, "typeCliStr", &EncapId::typeCliStr, "json"),
        Zav::function(7, "typeCliStrep", &typeCliStrep, "encapType", "json"),
        Zav::function(8, "hash", &EncapId::hash));
  }

 private:
  U32 encapIdValue_ = 0;
};

static_assert(Zav::sharedLayout<EncapId, 4>);

}  // namespace Tunnel::TunnelTable
