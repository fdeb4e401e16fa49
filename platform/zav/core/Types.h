#pragma once

#include <cstdint>

// The model's numbers. Each is the same C++ type on both targets, so one printf conversion fits it.
using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = unsigned long long;
using S32 = std::int32_t;

namespace Zav {

using VoidPtr = void*;
using VoidPtrConst = void const*;

/// Names an attribute within its type: 128 times the depth of inheritance, plus a position from 2.
using AttributeId = S32;

}  // namespace Zav
