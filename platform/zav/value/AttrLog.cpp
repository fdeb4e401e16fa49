#include <string_view>

#include <zav/core/Exception.h>
#include <zav/value/AttrLog.h>

namespace Zav::NboAttrLog {

void Out::put(String const& text) {
  auto const length = static_cast<U32>(text.size());
  if (length != text.size()) throwRangeException("A text is too long for the attribute log");
  put(length);
  append(text.charPtr(), length);
}

void Out::append(void const* data, std::size_t size) {
  auto const* const first = static_cast<U8 const*>(data);
  bytes_.insert(bytes_.end(), first, first + size);
}

bool In::nextbool() {
  U8 const byte = nextU8();
  if (byte > 1) throwRangeException(format("An attribute-log flag holds %u", byte));
  return byte == 1;
}

String In::nextString() {
  U32 const length = nextU32();
  return String(std::string_view(reinterpret_cast<char const*>(take(length)), length));
}

U8 const* In::take(std::size_t size) {
  if (size > rest_.size()) throwRangeException("An attribute-log record is cut short");
  U8 const* const taken = rest_.data();
  rest_ = rest_.subspan(size);
  return taken;
}

}  // namespace Zav::NboAttrLog
