#pragma once

#include <string_view>

#include <bravik/Exception.h>

namespace Bravik {

/// Bytes in shared memory that no writer could have left there.
class CorruptionDetectedException : public Exception {
 public:
  using Exception::Exception;
};

/// A state that the code holds to be impossible was reached anyway.
class AssertException : public Exception {
 public:
  using Exception::Exception;
};

/// Reports the broken assertion on the standard error stream and raises `AssertException`.
[[noreturn]] void debugAndThrowAssertException(std::string_view message);

}  // namespace Bravik
