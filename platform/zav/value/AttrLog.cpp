#include <algorithm>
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

void Out::grow(std::size_t size) { room_.resize(std::max(room_.size() * 2, size_ + size)); }

bool In::nextbool() {
  U8 const byte = nextU8();
  if (byte > 1) throwRangeException(format("An attribute-log flag holds %u", byte));
  return byte == 1;
}

String In::nextString() {
  U32 const length = nextU32();
  return String(std::string_view(reinterpret_cast<char const*>(take(length)), length));
}

void In::cutShort() { throwRangeException("An attribute-log record is cut short"); }

}  // namespace Zav::NboAttrLog
