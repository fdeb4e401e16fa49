#include <string>

#include <gtest/gtest.h>

#include <tunnel/decap/DecapGroup.h>

#include "support/Outline.h"

namespace {

TEST(Descriptors, OfTheDecapsulationModel) {
  std::string const entity = "Entity(name) 202ffff" + Testing::entityOutline;
  std::string const streamed = "Entity(name) 282ffff" + Testing::entityOutline;
  Testing::expectRegistered(
      "Tunnel::Decap::",
      {
          {"DecapIntf",
           "(decapIntfKey addressType oldConfig) 81ffff 2a:decapIntfKey 3a:addressType "
           "4a:oldConfig 5f:stringValue"},
          {"ConfigInput", streamed + " 258E:decapGroup"},
          {"TunnelType", "() 91ffff 0e:unknown 1e:gre 2e:ipip 3e:udp"},
          {"AddressType", "() 91ffff 0e:primary 1e:all"},
          {"Hardware::Status", streamed + " 258V:hwResourceFull"},
          {"Hardware::Capability",
           streamed + " 258V:ip6DecapFeatureWarning 259V:decapSupported 260M:decapIpSrcSupported "
                      "261M:decapTunnelTypeSupported 262M:decapTunnelIp6DestinationSupported "
                      "263V:multiDecapIpSupported"},
          {"TunnelDecapIpSrc", "() 91ffff 0e:ip 1e:intf"},
          {"DecapGroup",
           streamed + " 258M:decapIp 259M:decapIntf 260V:tunnelType 261V:destinationPort "
                      "262V:payloadType 263V:dynamic"},
          {"PayloadType", "() 91ffff 0e:unknownPayload 1e:mpls"},
          {"CountersClearConfig", streamed + " 258M:clearCountersRequest"},
          {"DecapIntfKey",
           "(intfId addressFamily) 81ffff 2a:intfId 3a:addressFamily "
           "4f:stringValue 5h:hash"},
          {"Config", "Entity() 202ffff" + Testing::entityOutline + " 258R:decapGroup 259v:ready"},
      });
}

TEST(Descriptors, MakeAGroupOnlyInsideItsInputOrFromAPeer) {
  Zav::ZavType const& group = Tunnel::Decap::DecapGroup::_zavType;
  EXPECT_EQ(group.genericIfFromCtorArgs, nullptr);
  EXPECT_EQ(group.newEntityForDir, nullptr);
  EXPECT_NE(group.newEntityForAttrLog, nullptr);
  EXPECT_NE(Tunnel::Decap::ConfigInput::_zavType.newEntityForDir, nullptr);
  EXPECT_EQ(Tunnel::Decap::Config::_zavType.newEntityForAttrLog, nullptr);
  EXPECT_EQ(Tunnel::Decap::Config::_zavType.attribute("decapGroup")->type, &group);
  EXPECT_EQ(Tunnel::Decap::ConfigInput::_zavType.attribute("decapGroup")->type, &group);
}

}  // namespace
