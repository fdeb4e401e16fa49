/*
 * Holds an Ethernet address as a six-byte value, whose model lists its text form, stored bytes and
 * hash for reflection.
 */
#pragma once

#include <array>
#include <string_view>

#include <zav/value/Value.h>

namespace Tivor {

ZAV_FORMS;

/// An Ethernet address, written 00:00:5e:00:53:01.
class EthAddr {
 public:
  ZAV_VALUE(EthAddr);

  constexpr EthAddr() = default;
  explicit EthAddr(std::string_view text);

  Zav::String stringValue() const;

  bool operator<(EthAddr const& other) const { return bytes_ < other.bytes_; }
  U32 hash() const;

  static constexpr auto model() {
    return Zav::attributes(Zav::textForm(),
                           Zav::constructor<Zav::String>("stringValue"),
                           Zav::field(&EthAddr::bytes_),
                           Zav::computed(2, "stringValue", &EthAddr::stringValue),
                           Zav::function(3, "hash", &EthAddr::hash));
  }

 private:
  // Kept in the order written, so operator< sorts addresses as their lower-case texts sort. The
  // default is all zero, 00:00:00:00:00:00.
  std::array<U8, 6> bytes_{};
};

static_assert(Zav::sharedLayout<EthAddr, 6>);

}  // namespace Tivor
