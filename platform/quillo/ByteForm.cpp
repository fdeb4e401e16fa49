/*
 * Raises the error for short records out of line, so the flattened templates just call it.
 */
#include <string>

#include <bravik/Size.h>
#include <quillo/ByteForm.h>

namespace Quillo {

void throwRecordCutShort(U32 length) {
  throw Bravik::InvalidSizeException("A record of " + std::to_string(length) +
                                     " bytes is cut short");
}

}  // namespace Quillo
