/*
 * Throws range errors; the message is copied by length, so it needs no terminating null.
 */
#include <string>

#include <zav/core/Exception.h>

namespace Zav {

void throwRangeException(std::string_view message) { throw RangeException(std::string(message)); }

}  // namespace Zav
