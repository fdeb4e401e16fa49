#pragma once

#include <zav/value/Value.h>

namespace Vxlan {

ZAV_FORMS;

/// A VXLAN network identifier, extended from the 24 bits of the header to all but one of 32.
class VniExt : public Zav::BoundedNumber<VniExt, U32> {
 public:
  ZAV_VALUE(VniExt);
  using BoundedNumber::BoundedNumber;

  static constexpr Zav::Bounds bounds{"min", "max", 0xFFFFFFFE};
  static constexpr U32 min() { return 0; }
  static constexpr U32 max() { return bounds.upper; }

  static constexpr auto model() {
    return Zav::attributes(BoundedNumber::model(),
                           Zav::afterReading(&VniExt::checkBounds),
                           Zav::constant(3, "min", &min),
                           Zav::constant(4, "max", &max));
  }
};

}  // namespace Vxlan
