#pragma once

#include <array>
#include <string_view>

#include <zav/value/Value.h>

namespace Tivor {

enum AddressFamily : U32 { noAddressFamily = 0, ipv4 = 1, ipv6 = 2 };
ZAV_ENUM(AddressFamily, noAddressFamily, ipv4, ipv6);

/// An IPv6 address.
class Ip6Addr {
 public:
  ZAV_VALUE(Ip6Addr);

  /// In network order.
  using Bytes = std::array<U8, 16>;

  constexpr Ip6Addr() = default;
  constexpr explicit Ip6Addr(Bytes const& bytes) : bytes_(bytes) {}
  explicit Ip6Addr(std::string_view text);

  Bytes const& bytes() const { return bytes_; }
  Zav::String stringValue() const;

  bool operator<(Ip6Addr const& other) const { return bytes_ < other.bytes_; }
  U32 hash() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(),
                           Zav::constructor<Zav::String>("stringValue"),
                           Zav::field(&Ip6Addr::bytes_),
                           Zav::computed(2, "stringValue", &Ip6Addr::stringValue),
                           Zav::function(3, "hash", &Ip6Addr::hash));
  }

 private:
  Bytes bytes_{};
};

/// An IPv4 or IPv6 address, or by default no address, whose text is "none".
class IpGenAddr {
 public:
  ZAV_VALUE(IpGenAddr);

  constexpr IpGenAddr() = default;
  explicit IpGenAddr(std::string_view text);

  AddressFamily af() const { return af_; }

  /// The sixteen address bytes. An IPv4 address is the first four, and the rest are zero.
  Ip6Addr address() const { return address_; }
  Zav::String stringValue() const;

  /// By family, then by address.
  bool operator<(IpGenAddr const& other) const {
    return af_ != other.af_ ? af_ < other.af_ : address_ < other.address_;
  }
  U32 hash() const { return address_.hash(); }

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(),
                           Zav::constructor<Zav::String>("stringValue"),
                           Zav::field(&IpGenAddr::af_),
                           Zav::field(&IpGenAddr::address_),
                           Zav::afterReading(&IpGenAddr::checkFamily),
                           Zav::computed(2, "stringValue", &IpGenAddr::stringValue),
                           Zav::computed(3, "af", &IpGenAddr::af),
                           Zav::function(4, "hash", &IpGenAddr::hash));
  }

 private:
  void checkFamily() const;

  AddressFamily af_ = noAddressFamily;
  Ip6Addr address_;
};

/// An address and a length, or by default no prefix, whose text is "none". Bits of the address past
/// the length are kept as written.
class IpGenPrefix {
 public:
  ZAV_VALUE(IpGenPrefix);

  constexpr IpGenPrefix() = default;
  IpGenPrefix(IpGenAddr const& address, U32 length);
  explicit IpGenPrefix(std::string_view text);

  IpGenAddr address() const { return address_; }
  U32 length() const { return length_; }
  Zav::String stringValue() const;

  /// By address, then by length.
  bool operator<(IpGenPrefix const& other) const {
    return address_ != other.address_ ? address_ < other.address_ : length_ < other.length_;
  }
  U32 hash() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(),
                           Zav::constructor<Zav::String>("stringValue"),
                           Zav::field(&IpGenPrefix::address_),
                           Zav::field(&IpGenPrefix::length_),
                           Zav::afterReading(&IpGenPrefix::checkLength),
                           Zav::computed(2, "stringValue", &IpGenPrefix::stringValue),
                           Zav::computed(3, "address", &IpGenPrefix::address),
                           Zav::computed(4, "length", &IpGenPrefix::length),
                           Zav::function(5, "hash", &IpGenPrefix::hash));
  }

 private:
  void checkLength() const;

  IpGenAddr address_;
  U32 length_ = 0;
};

static_assert(Zav::sharedLayout<IpGenAddr, 20> && Zav::sharedLayout<IpGenPrefix, 24>);

}  // namespace Tivor
