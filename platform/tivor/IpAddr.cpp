/*
 * Parses, prints, hashes and checks IP addresses and prefixes. Both families pass through the same
 * two helpers around inet_pton and inet_ntop, which keep the address in sixteen bytes. The text
 * constructors check what they parse, while checkFamily and checkLength cover values that arrive
 * as fields, and checkLength also a prefix built from its parts.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include <boost/endian/conversion.hpp>

#include <tivor/IpAddr.h>
#include <zav/reflection/Describe.h>

namespace Tivor {
namespace {

constexpr std::string_view noneText = "none";

std::optional<Ip6Addr> addressFrom(int socketFamily, std::string_view text) {
  Ip6Addr::Bytes bytes{};
  // The C library would stop at a zero byte and accept whatever follows it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // Writes just four bytes for IPv4; the other twelve stay zero from the initializer, as
  // checkFamily demands.
  if (inet_pton(socketFamily, std::string(text).c_str(), bytes.data()) != 1) return std::nullopt;
  return Ip6Addr(bytes);
}

Zav::String textOf(int socketFamily, Ip6Addr const& address) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  return inet_ntop(socketFamily, address.bytes().data(), text.data(), text.size());
}

// With 0 for no family or an unknown one, checkFamily treats all sixteen bytes as unused and
// checkLength admits only length 0.
U32 bitsIn(AddressFamily family) { return family == ipv4 ? 32 : family == ipv6 ? 128 : 0; }

/// Thomas Wang's 32-bit integer mix.
U32 wangMix(U32 x) {
  x = (x << 15) - x - 1;
  x ^= x >> 12;
  x *= 5;
  x ^= x >> 4;
  x *= 2057;
  return x ^ (x >> 16);
}

}  // namespace

Ip6Addr::Ip6Addr(std::string_view text) {
  auto const address = addressFrom(AF_INET6, text);
  if (!address) Zav::throwNotA("an IPv6 address", text);
  *this = *address;
}

Zav::String Ip6Addr::stringValue() const { return textOf(AF_INET6, *this); }

U32 Ip6Addr::hash() const {
  // The two words follow the host's byte order.
  auto const [first, second] = std::bit_cast<std::array<U64, 2>>(bytes_);
  return Zav::mixedHash(first, second);
}

IpGenAddr::IpGenAddr(std::string_view text) {
  if (text == noneText) return;
  af_ = text.find(':') == std::string_view::npos ? ipv4 : ipv6;
  auto const address = addressFrom(af_ == ipv4 ? AF_INET : AF_INET6, text);
  if (!address) Zav::throwNotA("an IP address", text);
  address_ = *address;
}

Zav::String IpGenAddr::stringValue() const {
  switch (af_) {
    case noAddressFamily:
      return Zav::String(noneText);
    case ipv4:
      return textOf(AF_INET, address_);
    case ipv6:
      return address_.stringValue();
  }
  return Zav::format("%s of family %u", address_.stringValue().charPtr(), af_);
}

// Every address that a peer sends is checked, so the unused bytes are folded, not searched.
void IpGenAddr::checkFamily() const {
  U8 unused = 0;
  // Starts at byte 32 / 8 = 4 for IPv4 and at 16, the end, for IPv6.
  for (U8 const byte : std::span(address_.bytes()).subspan(bitsIn(af_) / 8)) unused |= byte;
  // Family 3 with all bytes zero passes the fold, so the family needs its own test.
  if (af_ > ipv6 || unused != 0) {
    Zav::throwRangeException(Zav::format("Not an address of family %u", af_));
  }
}

IpGenPrefix::IpGenPrefix(IpGenAddr const& address, U32 length)
    : address_(address), length_(length) {
  checkLength();
}

IpGenPrefix::IpGenPrefix(std::string_view text) {
  if (text == noneText) return;
  auto const slash = text.find('/');
  if (slash == std::string_view::npos) Zav::throwNotA("an IP prefix", text);
  address_ = IpGenAddr(text.substr(0, slash));
  // Refuses "none/0", whose address part parses as no address; a missing prefix is written "none"
  // alone.
  if (!address_) Zav::throwNotA("an IP prefix", text);
  length_ = static_cast<U32>(Zav::decimalValue(text.substr(slash + 1), bitsIn(address_.af())));
}

Zav::String IpGenPrefix::stringValue() const {
  if (!*this) return Zav::String(noneText);
  return Zav::format("%s/%u", address_.stringValue().charPtr(), length_);
}

U32 IpGenPrefix::hash() const {
  switch (address_.af()) {
    case ipv4:
      return wangMix(boost::endian::load_big_u32(address_.address().bytes().data()) ^ length_);
    case ipv6:
      return wangMix(address_.hash() ^ length_);
    default:
      return 0;
  }
}

void IpGenPrefix::checkLength() const {
  if (length_ > bitsIn(address_.af())) {
    Zav::throwRangeException(Zav::format("A prefix length of %u is too long", length_));
  }
}

}  // namespace Tivor

ZAV_DEFINE_ENUM(Tivor, AddressFamily);
ZAV_DEFINE(Tivor::Ip6Addr);
ZAV_DEFINE(Tivor::IpGenAddr);
ZAV_DEFINE(Tivor::IpGenPrefix);

[[gnu::constructor]] static void registerIpAddr() {
  using namespace Tivor;
  Zav::registerTypes<AddressFamily, Ip6Addr, IpGenAddr, IpGenPrefix>();
}
