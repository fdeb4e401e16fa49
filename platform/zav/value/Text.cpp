/*
 * Converts flags, numbers and quoted texts to and from their string forms. Unquoted values are cut
 * out by `takeBareField`, which moves the caller's cursor, and must then match or convert as a
 * whole; quoted ones are consumed character by character. Refusals go through
 * `throwRangeException`, and the input they show is escaped by the same `valueToStrep` that prints
 * texts.
 */
#include <array>
#include <charconv>

#include <zav/value/Text.h>

namespace Zav {
namespace {

std::string_view rest(Cursor const& cursor, Cursor const& end) { return {cursor, end}; }

/// Input as an error message may show it: short, and without control characters.
std::string excerpt(std::string_view text) {
  constexpr std::size_t limit = 48;
  // Cutting before quoting keeps an escape from being split. 48 bytes can grow to 194 characters,
  // as each may become four, plus the quotes.
  std::string shown(valueToStrep(String(text.substr(0, limit))));
  return text.size() > limit ? shown + "..." : shown;
}

template <typename Number, typename... Format>
bool readWhole(std::string_view text, Number& number, Format... format) {
  char const* const end = text.data() + text.size();
  auto const [stop, error] = std::from_chars(text.data(), end, number, format...);
  // `from_chars` stops quietly at the first character it can't use, so `12a` would pass as 12
  // without the check of `stop`. Empty and overflowing input sets `error`.
  return error == std::errc() && stop == end;
}

char takeCharacter(Cursor& cursor, Cursor const& end) {
  if (cursor == end) throwRangeException("A quoted text has no closing quote");
  return *cursor++;
}

/// What follows a backslash.
char takeEscaped(Cursor& cursor, Cursor const& end) {
  std::string escape(1, takeCharacter(cursor, end));
  if (escape == "'" || escape == "\\") return escape[0];
  if (escape == "x") {
    escape += takeCharacter(cursor, end);
    escape += takeCharacter(cursor, end);
    U8 byte = 0;
    // For `\x4g` only the 4 is read, so this fails and the whole escape is refused below.
    if (readWhole(std::string_view(escape).substr(1), byte, 16)) return static_cast<char>(byte);
  }
  throwNotA("an escape", escape);
}

}  // namespace

String valueToStrep(float value) {
  std::array<char, 32> digits{};
  return std::string(digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr);
}

String valueToStrep(String const& text) {
  std::string quoted = "'";
  for (char const character : text) {
    if (character == '\'' || character == '\\') quoted += '\\';
    // Bytes from 0x80 up fail this test whether `char` is signed or not.
    if (character >= ' ' && character <= '~') {
      quoted += character;
    } else {
      // Without the cast, a negative `char` would be widened with its sign: 0xe9 would print as
      // `ffffffe9`.
      quoted += format("\\x%02x", static_cast<U8>(character));
    }
  }
  return quoted + '\'';
}

void needString(Cursor& cursor, Cursor const& end, std::string_view literal) {
  // An empty literal always matches, which lets a value with a single printed attribute stand
  // without punctuation. On failure the cursor stays put.
  if (!rest(cursor, end).starts_with(literal)) {
    throwRangeException("Expected \"" + std::string(literal) + "\" at " +
                        excerpt(rest(cursor, end)));
  }
  cursor += std::ssize(literal);
}

void strepToValueEnd(Cursor const& cursor, Cursor const& end) {
  if (cursor != end) throwRangeException("Expected nothing more at " + excerpt(rest(cursor, end)));
}

std::string_view takeBareField(Cursor& cursor, Cursor const& end) {
  std::string_view const text = rest(cursor, end);
  // With no delimiter, `npos` makes the field run to the end. From `7, 'b'` it takes `7` and
  // leaves the cursor on the comma.
  std::string_view const field = text.substr(0, text.find_first_of(",)]}"));
  cursor += std::ssize(field);
  return field;
}

void rethrowFromDeserializeAttr(RangeException const& error, std::string_view attrName) {
  throwRangeException(std::string(attrName) + ": " + error.what());
}

void throwNotA(std::string_view what, std::string_view text) {
  throwRangeException(excerpt(text) + " is not " + std::string(what));
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (auto stop = text.find(separator); stop != text.npos; stop = text.find(separator)) {
    // The pieces are views into the caller's characters, which must outlive them. `a,,b` gives
    // `a`, an empty piece and `b`.
    pieces.push_back(text.substr(0, stop));
    text.remove_prefix(stop + 1);
  }
  pieces.push_back(text);
  return pieces;
}

std::optional<U64> wholeDecimal(std::string_view text) {
  U64 number = 0;
  return readWhole(text, number) ? std::optional(number) : std::nullopt;
}

U64 decimalValue(std::string_view text, U64 limit) {
  auto const number = wholeDecimal(text);
  if (!number || *number > limit) throwNotA(format("a number from 0 to %llu", limit), text);
  return *number;
}

bool sequenceToValue(Cursor& cursor, Cursor const& end, bool*) {
  std::string_view const text = takeBareField(cursor, end);
  if (text != "True" && text != "False") throwNotA("True or False", text);
  return text == "True";
}

float sequenceToValue(Cursor& cursor, Cursor const& end, float*) {
  std::string_view const text = takeBareField(cursor, end);
  float number = 0;
  if (!readWhole(text, number)) throwNotA("a float", text);
  return number;
}

String sequenceToValue(Cursor& cursor, Cursor const& end, String*) {
  needString(cursor, end, "'");
  std::string text;
  for (char next = takeCharacter(cursor, end); next != '\''; next = takeCharacter(cursor, end)) {
    // `takeEscaped` consumes the character after the backslash, so an escaped quote never reaches
    // the loop's test and can't end the text.
    text += next == '\\' ? takeEscaped(cursor, end) : next;
  }
  return text;
}

}  // namespace Zav
