// The decapsulation kinds and interface records: their order, hash, texts and reflection.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/DecapTypes.h>
#include <zav/reflection/Wrap.h>

#include "support/Checks.h"

namespace {

using namespace Tunnel::Decap;
using Tivor::IntfId;

DecapIntfKey key(char const* intf, U32 family) {
  return {IntfId(intf), static_cast<Tivor::AddressFamily>(family)};
}

TEST(DecapKinds, KeepAValueWithoutANameAsItCame) {
  EXPECT_EQ(Zav::stringValue(udp), "udp");
  EXPECT_EQ(Zav::valueToStrep(mpls), "mpls");
  EXPECT_EQ(TunnelDecapIpSrcInstance("intf"), intf);
  EXPECT_EQ(AddressTypeInstance(Zav::String("all")), all);
  EXPECT_EQ(TunnelTypeInstance(7), static_cast<TunnelType>(7));
  EXPECT_EQ(Zav::strepToValue<TunnelType>(Zav::valueToStrep(static_cast<TunnelType>(7))),
            static_cast<TunnelType>(7));

  Zav::String const text("ipip, rest");
  auto cursor = text.begin();
  TunnelType untouched = gre;
  EXPECT_EQ(Zav::sequenceToValue(cursor, text.end(), &untouched), ipip);
  EXPECT_EQ(untouched, gre);
  EXPECT_EQ(*cursor, ',');
}

TEST(DecapIntfKey, OrdersByInterfaceThenBySignedFamily) {
  EXPECT_TRUE(key("Ethernet1", 0x80000000) < key("Ethernet1", 0));
  EXPECT_TRUE(key("Ethernet1", 1) < key("Ethernet1", 2));
  EXPECT_FALSE(key("Ethernet1", 2) < key("Ethernet1", 2));
  EXPECT_TRUE(key("Ethernet1", 2) < key("Ethernet2", 0));
  EXPECT_FALSE(key("Ethernet1", 1) == key("Ethernet1", 2));
  EXPECT_TRUE(!DecapIntfKey());
  EXPECT_TRUE(!key("", 0));
}

TEST(DecapIntfKey, HashesTheInterfacesHashThenTheFamily) {
  EXPECT_EQ(Zav::oneAtATimeHash(U32{1}, U32{2}), 0xA8B86EFFU);
  EXPECT_EQ(Zav::oneAtATimeHash(U32{0}, U32{0}), 0U);
  DecapIntfKey const ethernet = key("Ethernet1", 2);
  EXPECT_EQ(ethernet.hash(), Zav::oneAtATimeHash(IntfId("Ethernet1").hash(), U32{2}));
}

TEST(DecapIntf, OrdersByKeyAloneWhenTheKeysDiffer) {
  DecapIntf const low(key("Ethernet1", 1), all, true);
  DecapIntf const high(key("Ethernet2", 1), primary, false);
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  EXPECT_TRUE(DecapIntf(key("Ethernet1", 1), primary, true) < low);
  EXPECT_TRUE(DecapIntf(key("Ethernet1", 1), all, false) < low);
  EXPECT_FALSE(low < low);
  EXPECT_TRUE(!DecapIntf());
  EXPECT_FALSE(!DecapIntf(DecapIntfKey(), primary, true));
}

TEST(DecapIntf, HasATextForPeopleAndAStringFormThatReadsBack) {
  // The parts as their own printers write them.
  EXPECT_EQ(DecapIntfKey().stringValue(), " Intf: '' address-family: noAddressFamily");
  DecapIntf const record(key("Ethernet3/1", 2), all, true);
  EXPECT_EQ(record.stringValue(),
            " Intf: Ethernet3/1 address-family: ipv6 address-type: all "
            "oldConfig: 1");
  EXPECT_TRUE(DecapIntf().stringValue().view().ends_with(" oldConfig: 0"));

  std::string const text(Zav::valueToStrep(record));
  EXPECT_EQ(text,
            "Value('Tunnel::Decap::DecapIntf', ** {'decapIntfKey': "
            "Value('Tunnel::Decap::DecapIntfKey', ** {'intfId': Ethernet3/1, 'addressFamily': "
            "ipv6}), 'addressType': all, 'oldConfig': True})");
  EXPECT_EQ(Zav::strepToValue<DecapIntf>(Zav::String(text)), record);

  std::string broken = text;
  broken.replace(broken.find("ipv6"), 4, "ipv7");
  std::string const error =
      Testing::errorOf([&] { Zav::strepToValue<DecapIntf>(Zav::String(broken)); });
  EXPECT_TRUE(error.starts_with("decapIntfKey")) << error;
}

TEST(DecapIntf, TravelsFieldByFieldWithEnumerationsAsSignedNumbers) {
  DecapIntf const record(key("Ethernet1", 0xFFFFFFFF), static_cast<AddressType>(9), true);
  EXPECT_EQ(Testing::logged(record),
            Testing::join({Testing::logged(IntfId("Ethernet1")),
                           Testing::logged(S32{-1}),
                           Testing::logged(S32{9}),
                           Testing::logged(true)}));
  auto const out = Zav::allocate<Zav::NboAttrLog::Out>();
  out << record;
  Zav::NboAttrLog::In in(out->bytes());
  EXPECT_EQ(DecapIntf(&in, Zav::StreamBogon()), record);
}

TEST(DecapIntf, ReflectionGetsTheKeysHashAndHasNoneOfItsOwn) {
  DecapIntfKey const ethernet = key("Ethernet1", 1);
  auto const wrappedKey = Zav::wrap(ethernet);
  EXPECT_EQ(Zav::unwrap<U32>(wrappedKey->get("hash")), ethernet.hash());
  EXPECT_THROW(wrappedKey->call("hash"), Zav::OpNotSupportedException);
  EXPECT_EQ(Zav::unwrap<Zav::String>(wrappedKey->call("stringValue")), ethernet.stringValue());
  EXPECT_EQ(wrappedKey->hash(), ethernet.hash());

  auto const record = Zav::wrap(DecapIntf(ethernet, all, false));
  EXPECT_THROW(record->hash(), Zav::UnhashableException);
  EXPECT_THROW(record->get("hash"), Zav::OpNotSupportedException);
  EXPECT_THROW(record->set("oldConfig", Zav::wrap(true)), Zav::OpNotSupportedException);
  EXPECT_EQ(Zav::unwrap<DecapIntfKey>(record->get("decapIntfKey")), ethernet);
  EXPECT_TRUE(Zav::unwrap<bool>(
      record->evaluate(Zav::AttributeOp::less, Zav::wrap(DecapIntf(ethernet, all, true)))));
  auto const built = Zav::typeNode("Tunnel::Decap::DecapIntf")
                         ->construct({wrappedKey, Zav::wrap(all), Zav::wrap(true)});
  EXPECT_EQ(Zav::unwrap<DecapIntf>(built), DecapIntf(ethernet, all, true));
}

}  // namespace
