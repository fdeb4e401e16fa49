#include <limits>
#include <string>

#include <zav/value/Enum.h>

namespace Zav {

U32 EnumType<U32>::instance(std::string_view name, ZavType const* type) {
  if (ZavAttr const* const enumerator = type->attribute(name))
    return static_cast<U32>(enumerator->id);
  auto const number = wholeDecimal(name);
  if (!number || *number > std::numeric_limits<U32>::max()) {
    throwNotA(std::string("a value of ") + type->name, name);
  }
  return static_cast<U32>(*number);
}

String EnumType<U32>::stringValue(U32 value, ZavType const* type) {
  for (ZavAttr const& enumerator : type->attributes()) {
    if (static_cast<U32>(enumerator.id) == value) return enumerator.name;
  }
  return Zav::valueToStrep(value);
}

std::ostream& EnumType<U32>::operatorLessLess(std::ostream& stream, U32 value,
                                              ZavType const* type) {
  return stream << stringValue(value, type);
}

U32 EnumType<U32>::sequenceToValue(Cursor& cursor, Cursor const& end, ZavType const* type) {
  return instance(takeBareField(cursor, end), type);
}

}  // namespace Zav
