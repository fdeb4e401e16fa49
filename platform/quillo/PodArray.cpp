/*
 * Reports a refused count with the buffer's address and contents. The limit shown is the capacity
 * or, for a short buffer, the whole elements it holds.
 */
#include <bravik/Size.h>
#include <quillo/PodArray.h>
#include <zav/core/String.h>

namespace Quillo {

void throwTooManyElements(U32 limit, U32 count, std::span<std::byte const> buffer) {
  Zav::String const message = Zav::format(
      "PodArray::set expected size <= %u, instead got %u. Buffer is at address: %p with contents: "
      "%s",
      limit,
      count,
      static_cast<void const*>(buffer.data()),
      Bravik::hexDump(buffer).c_str());
  throw Bravik::InvalidSizeException(message.charPtr());
}

}  // namespace Quillo
