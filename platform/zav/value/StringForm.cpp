/*
 * Supplies the parts of printing and parsing that need no template: the punctuation before each
 * attribute, and the two quotes that stand for an empty text.
 */
#include <utility>

#include <zav/value/StringForm.h>

namespace Zav {
namespace {

constexpr std::string_view emptyText = "''";

}  // namespace

std::string RecordSyntax::before(std::string_view attrName) {
  if (bare_) return {};
  // Only the first call opens the record; later ones give a comma. So an object serves one pass,
  // with one call per attribute in printed order.
  std::string text = std::exchange(opened_, true)
                         ? std::string(", '")
                         : std::string("Value('") + type_.name + "', ** {'";
  return text.append(attrName).append("': ");
}

String textToStrep(String const& text) { return text.empty() ? String(emptyText) : text; }

std::string_view takeText(Cursor& cursor, Cursor const& end) {
  std::string_view const text = takeBareField(cursor, end);
  // An empty text is printed as two quotes, so a field with no characters is an error.
  if (text.empty()) throwNotA("a value", text);
  return text == emptyText ? "" : text;
}

void throwHasNoParser(ZavType const& type) {
  throw InternalException("No String constructor for " + std::string(type.unqualifiedName()) +
                          " - has collection");
}

}  // namespace Zav
