#pragma once

#include <string_view>

#include <zav/value/Value.h>

namespace Tivor {

ZAV_FORMS;

/// Names an interface in 64 bits. The number is a pure function of the name, so every process
/// agrees on it without a table.
///
/// A name is a kind and its numbers, written without leading zeros: Ethernet1, Ethernet3/1,
/// Ethernet3/1/2, Port-Channel5, Vlan10, Loopback0, Tunnel7, DynamicTunnel1.5. The empty name is no
/// interface, and the default. A number that no name gives is written # and the number in decimal.
class IntfId {
 public:
  ZAV_VALUE(IntfId);

  static Zav::String defaultAttribute() { return "stringValue"; }
  static constexpr U64 emptyIntfId() { return 0xFFFFFFFF; }

  constexpr IntfId() = default;
  explicit IntfId(std::string_view name);

  /// Takes the number of that name.
  void handleInitialized(Zav::String const& name) { *this = IntfId(name); }

  Zav::String stringValue() const;
  Zav::String shortName() const;

  U64 intfId() const { return intfId_; }
  void intfIdIs(U64 number) { intfId_ = number; }

  /// By kind, then by how many numbers the name has, then by those from the left.
  bool operator<(IntfId const& other) const { return intfId() < other.intfId(); }
  U32 hash() const { return Zav::mixedHash(intfId()); }

  static constexpr auto model() {
    return Zav::attributes(
        Zav::textForm(),
        Zav::constructor<Zav::String>("stringValue"),
        Zav::computed(2, "stringValue", &IntfId::stringValue),
        Zav::computed(3, "shortName", &IntfId::shortName),
        Zav::function(4, "handleInitialized", &IntfId::handleInitialized, "stringValue"),
        Zav::constant(5, "defaultAttribute", &IntfId::defaultAttribute),
        Zav::settable(6, "intfId", &IntfId::intfId_),
        Zav::constant(7, "emptyIntfId", &IntfId::emptyIntfId),
        Zav::function(8, "hash", &IntfId::hash));
  }

 private:
  Zav::Packed64 intfId_ = emptyIntfId();
};

/// Takes interface numbers apart and puts them together. The type id tells the kind, and the
/// subtype which of its forms; the parts are the numbers of the name, counted from the right.
class GenericIntfId : public IntfId {
 public:
  ZAV_VALUE(GenericIntfId);
  using IntfId::IntfId;

  static U8 typeId(IntfId intfId);

  /// Type ids go up to 63.
  static IntfId typeIdIs(IntfId intfId, U8 typeId);

  /// 0 for a part that the interface does not have.
  static U32 part(IntfId intfId, U8 index);

  /// Refuses a part that the interface does not have, and a number too wide for it.
  static IntfId partIs(IntfId intfId, U8 index, U32 part);
  static U8 parts(IntfId intfId);
  static U8 subType(IntfId intfId);

  static constexpr auto model() {
    return Zav::extending<IntfId>(Zav::textForm(),
                                  Zav::constructor<Zav::String>("stringValue"),
                                  Zav::function(130, "typeId", &typeId, "intfId"),
                                  Zav::function(131, "typeIdIs", &typeIdIs, "intfId", "typeId"),
                                  Zav::function(132, "part", &part, "intfId", "index"),
                                  Zav::function(133, "partIs", &partIs, "intfId", "index", "part"),
                                  Zav::function(134, "parts", &parts, "intfId"),
                                  Zav::function(135, "subType", &subType, "intfId"));
  }
};

/// The interfaces named "Tunnel" and a port number, which statically configured tunnels have.
class TunnelIntfId {
 public:
  static constexpr U8 tunnelIntfIdType() { return 5; }

  /// 0 for an interface of another kind.
  static U32 port(IntfId intfId);
  static IntfId portToIntfId(U32 port);
};

static_assert(Zav::sharedLayout<IntfId, 8>);

}  // namespace Tivor
