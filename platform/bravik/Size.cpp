/*
 * Renders bytes as pairs of hex digits with a blank between them, reading 256 at most.
 */
#include <algorithm>
#include <string_view>

#include <bravik/Size.h>

namespace Bravik {

std::string hexDump(std::span<std::byte const> bytes) {
  constexpr std::size_t limit = 256;
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (std::byte const byte : bytes.first(std::min(bytes.size(), limit))) {
    auto const value = std::to_integer<unsigned>(byte);
    if (!text.empty()) text += ' ';
    // The high half comes first: 0x2f takes digits[2] and digits[15], giving "2f".
    text += {digits[value / 16], digits[value % 16]};
  }
  return bytes.size() > limit ? text + " ..." : text;
}

}  // namespace Bravik
