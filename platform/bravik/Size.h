#pragma once

#include <cstddef>
#include <span>
#include <string>

#include <bravik/Exception.h>

namespace Bravik {

/// A count or a length that does not fit the room there is for it.
class InvalidSizeException : public Exception {
 public:
  using Exception::Exception;
};

/// The bytes in hexadecimal, for an error message; a long run is cut off with "...".
std::string hexDump(std::span<std::byte const> bytes);

}  // namespace Bravik
