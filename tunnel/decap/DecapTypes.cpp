/*
 * Gives the decapsulation records their text and their ordering, and defines the reflection
 * support for them and their enumerations. The interface record builds on its key for both: the
 * key's text comes first, and its order decides first.
 */
#include <sstream>
#include <tuple>

#include <tunnel/decap/DecapTypes.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::Decap {

Zav::String DecapIntfKey::stringValue() const {
  std::ostringstream text;
  text << " Intf: " << intfId_ << " address-family: " << addressFamily_;
  return text.str();
}

bool DecapIntfKey::operator<(DecapIntfKey const& other) const {
  if (!(intfId_ == other.intfId_)) return intfId_ < other.intfId_;
  // Reached only for equal interfaces.
  return Zav::asSigned(addressFamily_) < Zav::asSigned(other.addressFamily_);
}

Zav::String DecapIntf::stringValue() const {
  std::ostringstream text;
  text << decapIntfKey_.stringValue() << " address-type: " << addressType_
       << " oldConfig: " << oldConfig_;
  return text.str();
}

bool DecapIntf::operator<(DecapIntf const& other) const {
  if (!(decapIntfKey_ == other.decapIntfKey_)) return decapIntfKey_ < other.decapIntfKey_;
  // Signed comparison matters for values without an enumerator: an address type of 0xFFFFFFFF
  // counts as -1 and sorts before primary, which is 0.
  return std::tuple(Zav::asSigned(addressType_), oldConfig_) <
         std::tuple(Zav::asSigned(other.addressType_), other.oldConfig_);
}

}  // namespace Tunnel::Decap

ZAV_DEFINE_ENUM(Tunnel::Decap, TunnelType);
ZAV_DEFINE_ENUM(Tunnel::Decap, PayloadType);
ZAV_DEFINE_ENUM(Tunnel::Decap, TunnelDecapIpSrc);
ZAV_DEFINE_ENUM(Tunnel::Decap, AddressType);
ZAV_DEFINE(Tunnel::Decap::DecapIntfKey);
ZAV_DEFINE(Tunnel::Decap::DecapIntf);
