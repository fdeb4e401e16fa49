/*
 * Converts Ethernet addresses to and from text, hashes them and registers the type at load time.
 */
#include <charconv>

#include <tivor/EthAddr.h>
#include <zav/reflection/Describe.h>

namespace Tivor {

EthAddr::EthAddr(std::string_view text) {
  // Six pairs and five colons make 6 * 3 - 1 = 17 characters; the loop's indexing relies on this
  // check.
  bool valid = text.size() == bytes_.size() * 3 - 1;
  for (std::size_t i = 0; valid && i != bytes_.size(); ++i) {
    char const* const digits = &text[i * 3];
    // A pair such as "5g" parses as 5 but stops one character early, so it is refused.
    valid = std::from_chars(digits, digits + 2, bytes_[i], 16).ptr == digits + 2 &&
            (i == 0 || digits[-1] == ':');
  }
  if (!valid) Zav::throwNotA("an Ethernet address", text);
}

Zav::String EthAddr::stringValue() const {
  auto const [a, b, c, d, e, f] = bytes_;
  return Zav::format("%02x:%02x:%02x:%02x:%02x:%02x", a, b, c, d, e, f);
}

U32 EthAddr::hash() const {
  Zav::Hash hasher;
  hasher.mix<sizeof bytes_>(bytes_.data());
  return hasher.result();
}

}  // namespace Tivor

ZAV_DEFINE(Tivor::EthAddr);

[[gnu::constructor]] static void registerEthAddr() { Zav::registerTypes<Tivor::EthAddr>(); }
