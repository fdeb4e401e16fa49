#include <string>

#include <zav/core/Exception.h>
#include <zav/value/Number.h>

namespace Zav {

void throwOutOfBounds(ZavType const& type, Bounds const& bounds) {
  std::string const name(type.unqualifiedName());
  throwRangeException(name + "::value < " + name + "::" + bounds.lowerName + " or > " + name +
                      "::" + bounds.upperName + " not allowed");
}

}  // namespace Zav
