/*
 * Prints a failed assertion before throwing, so the message survives a caller that swallows the
 * exception.
 */
#include <iostream>
#include <string>

#include <bravik/Corruption.h>

namespace Bravik {

void debugAndThrowAssertException(std::string_view message) {
  std::cerr << "assertion failed: " << message << '\n';
  throw AssertException(std::string(message));
}

}  // namespace Bravik
