#include <algorithm>
#include <cstdio>
#include <ostream>

#include <zav/core/Exception.h>
#include <zav/core/Hash.h>
#include <zav/core/String.h>

namespace Zav {

String::String(std::string text) : data_(text.empty() ? nullptr : new Data(std::move(text))) {}

void String::Data::destroy() const { delete this; }

String String::substr(std::size_t start, std::size_t length) const {
  return String(view().substr(std::min(start, size()), length));
}

String String::join(String const& head, String const& tail) {
  return std::string(head.view()).append(tail.view());
}

U32 String::hash() const {
  OneAtATimeHash hasher;
  for (char const character : view()) feed(hasher, character);
  return hasher.result();
}

std::ostream& operator<<(std::ostream& stream, String const& text) { return stream << text.view(); }

String format(char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  String text = vformat(pattern, arguments);
  va_end(arguments);
  return text;
}

String vformat(char const* pattern, std::va_list arguments) {
  std::va_list measuring;
  va_copy(measuring, arguments);
  int const length = std::vsnprintf(nullptr, 0, pattern, measuring);
  va_end(measuring);
  if (length < 0) throwRangeException(std::string("Cannot format ") + pattern);

  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
  return text;
}

}  // namespace Zav
