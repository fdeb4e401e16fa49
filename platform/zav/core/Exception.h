#pragma once

#include <string_view>

#include <bravik/Exception.h>

namespace Zav {

/// A value, a text or a record that its type does not admit, or a broken precondition.
class RangeException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// A request for a form or a kind that the type does not handle.
class InternalException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// A change of an attribute that the type fixes; the message names the attribute.
class ImmutableAttrMutationException : public Bravik::Exception {
 public:
  using Exception::Exception;
};

/// Out of line, so that a check on a hot path is one comparison.
[[noreturn]] void throwRangeException(std::string_view message);

}  // namespace Zav
