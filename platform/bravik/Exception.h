#pragma once

#include <stdexcept>

namespace Bravik {

/// The root of every error that the platform and the model raise. `what()` is the message alone.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Bravik
