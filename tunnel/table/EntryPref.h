#pragma once

#include <tunnel/basic/TunnelKinds.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

/// How much a tunnel is preferred over others to the same endpoint; the lowest wins.
class TunnelEntryPref : public Zav::Number<TunnelEntryPref, U8> {
 public:
  ZAV_VALUE(TunnelEntryPref);
  using Number::Number;

  static constexpr U8 defaultStaticPref() { return 15; }
  static constexpr U8 defaultNexthopGroupPref() { return 25; }
  static constexpr U8 defaultLdpPref() { return 55; }
  static constexpr U8 defaultSrPref() { return 65; }
  static constexpr U8 defaultBgpLuPref() { return 85; }
  static constexpr U8 maxPref() { return 255; }
  static constexpr U8 invalidPref() { return maxPref(); }

  static constexpr auto model() {
    return Zav::attributes(Number::model(),
                           Zav::constant(3, "defaultStaticPref", &defaultStaticPref),
                           Zav::constant(4, "defaultNexthopGroupPref", &defaultNexthopGroupPref),
                           Zav::constant(5, "defaultLdpPref", &defaultLdpPref),
                           Zav::constant(6, "defaultSrPref", &defaultSrPref),
                           Zav::constant(7, "defaultBgpLuPref", &defaultBgpLuPref),
                           Zav::constantFunction(8, "maxPref", &maxPref),
                           Zav::constantFunction(9, "invalidPref", &invalidPref));
  }
};

/// Raises `Zav::InternalException` for a type without a name.
TunnelEntryPref getDefaultPrefForType(TunnelType type);

}  // namespace Tunnel::TunnelTable
