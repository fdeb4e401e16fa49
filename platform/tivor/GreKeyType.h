#pragma once

#include <zav/value/Value.h>

namespace Tivor {

/// Where the key of a GRE header comes from.
enum GreKeyType : U32 { noGreKey = 0, ingressIntfGreKey = 1 };
ZAV_ENUM(GreKeyType, noGreKey, ingressIntfGreKey);

}  // namespace Tivor
