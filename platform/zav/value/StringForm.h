#pragma once

// The string form of a value, and its parser. A value prints its stored attributes as
//
//   Value('Full::Name', ** {'first': 1, 'second': 2})
//
// With one stored attribute it prints that alone, and with none, nothing.

#include <cstddef>
#include <iosfwd>
#include <limits>
#include <string>
#include <string_view>

#include <zav/value/Enum.h>
#include <zav/value/Number.h>
#include <zav/value/Text.h>
#include <zav/value/Visit.h>

namespace Zav {

/// The punctuation around a value's attributes, shared by printer and parser.
class RecordSyntax {
 public:
  RecordSyntax(ZavType const& type, std::size_t attributeCount)
      : type_(type), bare_(attributeCount < 2) {}

  /// What stands before the next attribute's own text.
  std::string before(std::string_view attrName);
  std::string_view closing() const { return bare_ ? "" : "})"; }

 private:
  ZavType const& type_;
  bool bare_;
  bool opened_ = false;
};

/// A type's own text as its string form. The empty text becomes two quotes, so that it shows.
String textToStrep(String const& text);
std::string_view takeText(Cursor& cursor, Cursor const& end);

[[noreturn]] void throwHasNoParser(ZavType const& type);

template <typename T, typename Visitor>
constexpr void forEachPrinted(Visitor const& visit) {
  forEachAttribute<T>([&]<typename Item>(Item const& attribute) {
    if constexpr (StoredItem<Item>) visit(attribute);
  });
}

template <typename T>
inline constexpr std::size_t printedCount = [] {
  std::size_t count = 0;
  forEachPrinted<T>([&](auto const&) { ++count; });
  return count;
}();

template <Value T>
String valueToStrep(T const& value);

/// An array lists its elements; a keyed collection shows nothing of its members.
template <Collection T>
String valueToStrep(T const& collection) {
  if constexpr (Array<T>) {
    std::string text = "[";
    for (auto slot = collection.iteratorConst(); slot; ++slot) {
      if (slot.key().value() != 0) text += ", ";
      text += Zav::valueToStrep(*slot);
    }
    return text + ']';
  } else {
    return "None";
  }
}

template <Value T>
String valueToStrep(T const& value) {
  if constexpr (lists<T, ItemKind::textForm>()) {
    return textToStrep(value.stringValue());
  } else {
    RecordSyntax syntax(T::_zavType, printedCount<T>);
    std::string text;
    forEachPrinted<T>([&](auto const& attribute) {
      text += syntax.before(attribute.name);
      text += Zav::valueToStrep(attribute.get(value));
    });
    return text.append(syntax.closing());
  }
}

template <Value T>
std::ostream& operator<<(std::ostream& stream, T const& value) {
  return stream << Zav::valueToStrep(value);
}

template <Value T>
T sequenceToValue(Cursor& cursor, Cursor const& end, T*) {
  return T(cursor, end);
}

/// Parses one attribute; an error names it.
template <typename T>
T deserializeAttr(Cursor& cursor, Cursor const& end, std::string_view attrName) {
  try {
    return Zav::sequenceToValue(cursor, end, static_cast<T*>(nullptr));
  } catch (RangeException const& error) {
    rethrowFromDeserializeAttr(error, attrName);
  }
}

/// Parses a whole text.
template <typename T>
T strepToValue(String const& text) {
  Cursor cursor = text.begin();
  T value = Zav::sequenceToValue(cursor, text.end(), static_cast<T*>(nullptr));
  strepToValueEnd(cursor, text.end());
  return value;
}

/// The body of every parsing constructor; `value` starts as the default.
template <typename T>
void parseAttributes(T& value, Cursor& cursor, Cursor const& end) {
  if constexpr (holdsCollection<T>()) {
    throwHasNoParser(T::_zavType);
  } else if constexpr (lists<T, ItemKind::textForm>()) {
    value = T(takeText(cursor, end));
  } else if constexpr (Bounded<T>) {
    value = T(boundedDecimal(takeBareField(cursor, end),
                             T::_zavType,
                             T::bounds,
                             std::numeric_limits<typename T::Rep>::max()));
  } else {
    RecordSyntax syntax(T::_zavType, printedCount<T>);
    forEachPrinted<T>([&](auto const& attribute) {
      using Type = TypeOfItem<decltype(attribute)>;
      needString(cursor, end, syntax.before(attribute.name));
      attribute.set(value, deserializeAttr<Type>(cursor, end, attribute.name));
    });
    needString(cursor, end, syntax.closing());
    runSteps<ItemKind::afterParsing>(value);
  }
}

}  // namespace Zav
