// Reflection as a program sees it that includes no header of the model.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include <zav/reflection/Wrap.h>

#include "support/Checks.h"
#include "support/Outline.h"

namespace {

using namespace Testing;
using Zav::AttributeOp;
using Zav::unwrap;
using Zav::wrap;

// Tries the name as given, then under each namespace in turn; the first match wins. An unknown
// name throws, so a misspelt one fails the test at once instead of passing on a null type.
Zav::ZavType const& type(std::string const& name) {
  for (char const* space : {"", "Tunnel::", "Tunnel::TunnelTable::", "Tivor::"}) {
    if (auto const* const found = Zav::typeNode(space + name)) return *found;
  }
  throw std::invalid_argument(name);
}

// Builds the value from text alone, as the header types are not available here. The interface is
// fixed, so two results differ just by their nexthop.
Zav::Ptr<Zav::GenericIf> via(char const* nexthop) {
  return type("Via").construct({type("IpGenAddr").parse(nexthop), type("IntfId").parse("Vlan10")});
}

TEST(Reflection, BuildsGetsSetsAndCalls) {
  auto const id = type("EncapId").construct({type("EncapType").parse("greEncap"), wrap(U32{5})});
  EXPECT_EQ(id->get("encapIndex")->strRep(), "5");
  // The method returns nothing, which reflection reports as a null result. The arguments are
  // matched by position and must have the declared types.
  EXPECT_EQ(id->call("encapValueIs", {type("EncapType").parse("mplsEncap"), wrap(U32{6})}),
            nullptr);
  EXPECT_EQ(unwrap<Zav::String>(id->call("typeCliStr", {wrap(false)})), "MPLS");
  // The handle's own hash and the reflected method must agree.
  EXPECT_EQ(unwrap<U32>(id->call("hash")), id->hash());

  auto const info = type("IpsecGreTunnelInfo").construct({});
  U32 const hashOfDefault = info->hash();
  // dscp and tos are two names for one stored field, so setting the first is seen through the
  // second further down.
  info->set("dscp", wrap(U8{46}));
  info->set("pathMtuDiscovery", wrap(true));
  info->set("ipsecTableIndex", wrap(U32{9}));
  EXPECT_EQ(unwrap<U8>(info->get("tos")), 46);
  EXPECT_TRUE(unwrap<bool>(info->get("pathMtuDiscovery")));
  EXPECT_EQ(unwrap<U32>(info->call("hash")), info->hash());
  EXPECT_NE(info->hash(), hashOfDefault);
  // A constant is read like an attribute, on an object made without constructor operands.
  EXPECT_EQ(type("TunnelId").genericIf()->get("maxValue")->strRep(), "281474976710655");
}

TEST(Reflection, ConstructionChecksWhatTheConstructorDoes) {
  EXPECT_THROW(type("TunnelId").construct({wrap(U64{1} << 48)}), Zav::RangeException);
  // The index needs 28 bits at most, so 1U << 28 is the first one refused. The exception comes
  // through reflection with its type unchanged.
  EXPECT_THROW(type("EncapId").construct({type("EncapType").genericIf(), wrap(1U << 28)}),
               Zav::RangeException);
}

TEST(Reflection, RefusesWhatTheTargetDoesNotServe) {
  using Unsupported = Zav::OpNotSupportedException;
  auto const id = type("TunnelId").parse("5");
  // The value can be read but not set; a TunnelId gets its number when it is built.
  EXPECT_THROW(id->set("value", wrap(U64{6})), Unsupported);
  // Methods answer to call and constants to get; swapping the two is refused.
  EXPECT_THROW(id->get("hash"), Unsupported);
  EXPECT_THROW(id->call("maxValue"), Unsupported);
  // Counting and iterating need a collection, and value is a single attribute.
  EXPECT_THROW(id->count("value"), Unsupported);
  EXPECT_THROW(id->iterator("value"), Unsupported);
  EXPECT_THROW(id->get("nothing"), Unsupported);
  // Ids do compare with == in C++, yet reflection offers no such operators for this type.
  for (auto const code : {AttributeOp::equals, AttributeOp::less, AttributeOp::plus}) {
    EXPECT_THROW(id->evaluate(code, id), Unsupported);
  }
  // The codes of an attribute's operations, and some beyond every code, on no attribute.
  for (U32 const code : {0U, 1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U, 13U, 0xFFFFFFFFU}) {
    // Names the code in a failure message, as the checks below look alike for each number.
    SCOPED_TRACE(code);
    EXPECT_THROW(id->evaluate(static_cast<AttributeOp::Code>(code), id), Unsupported);
    EXPECT_THROW(id->evaluate(static_cast<AttributeOp::Code>(code)), Unsupported);
  }
  // An enumeration value comes from parse, not from a constructor.
  EXPECT_THROW(type("TunnelType").construct({}), Unsupported);
  EXPECT_THROW(type("TunnelType").parse("ldpTunnel")->evaluate(AttributeOp::isDefault),
               Unsupported);
  EXPECT_THROW(type("Zav::VoidPtr").parse("0x1000"), Unsupported);
  // This type has no hash, which is reported by an exception of its own rather than as an
  // unsupported operation.
  EXPECT_THROW(type("EncapIdConstants").genericIf()->hash(), Zav::UnhashableException);
  // None of the refused operations above may have altered the object.
  EXPECT_EQ(id->strRep(), "5");
}

TEST(Reflection, ChecksTheTypeOfEveryOperand) {
  // Numbers are not widened: a U8 does not pass for a U32, even though its value would fit.
  auto const info = type("GreTunnelInfo").genericIf();
  EXPECT_EQ(errorOf<Zav::TypeException>([&] { info->set("oKey", wrap(U8{1})); }),
            "Expected U32, got U8");
  EXPECT_THROW(info->set("oKey", nullptr), Zav::TypeException);
  // A surplus operand is an error of type as well, and so is a missing one: via is a set, so
  // reading it without a key fails below.
  EXPECT_THROW(info->call("hash", {info}), Zav::TypeException);
  EXPECT_THROW(type("Via").construct({info}), Zav::TypeException);
  EXPECT_THROW(type("BgpLuVia").genericIf()->get("via"), Zav::TypeException);

  // A derived record is accepted where its base is expected, and two default records are equal in
  // their base part. The reverse fails, because a base record lacks the derived fields.
  auto const base = type("L3TunnelInfo").genericIf();
  EXPECT_TRUE(unwrap<bool>(base->evaluate(AttributeOp::equals, info)));
  EXPECT_THROW(info->evaluate(AttributeOp::equals, base), Zav::TypeException);
}

// Asks the type directly, below the level where handles turn a failure into an exception. The flag
// is needed because a null result alone is ambiguous: a method that returns nothing gives null
// too.
TEST(Reflection, AnAttributeOfAnotherTypeIsLeftUnhandled) {
  auto const handle = via("10.0.0.1");
  bool unhandled = false;
  AttributeOp const op{type("MplsVia").attribute("labels"), AttributeOp::get};
  void* const object = handle->voidPtrIs(handle->type());
  EXPECT_EQ(type("Via").genericIfAttributeOp(object, false, op, nullptr, nullptr, &unhandled),
            nullptr);
  EXPECT_TRUE(unhandled);
}

// The set maps a Via to a flag. A false flag still counts as membership, so count is 2 here, and
// contains is what tells a false member from an absent one.
TEST(Reflection, ReachesASetInsideAValue) {
  auto const set = type("BgpLuVia").construct({});
  set->set("via", via("10.0.0.1"), wrap(true));
  set->set("via", via("10.0.0.2"), wrap(false));
  EXPECT_EQ(set->count("via"), 2U);
  EXPECT_TRUE(set->contains("via", via("10.0.0.2")));
  EXPECT_FALSE(unwrap<bool>(set->get("via", via("10.0.0.3"))));
  // Starting at an absent key gives an iterator that is already at its end.
  EXPECT_FALSE(set->iterator("via", via("10.0.0.3")));
  EXPECT_EQ(set->iterator("via", via("10.0.0.2")).key()->strRep(), via("10.0.0.2")->strRep());

  std::map<Zav::String, bool> removed;
  // The loop removes the member that the iterator stands on, then reads its key again and steps
  // on, so an iterator must outlast the removal of its current member. The results go into a map
  // because the order of the walk is left open.
  for (auto member = set->iterator("via"); member; ++member) {
    bool const flag = unwrap<bool>(member.value());
    EXPECT_EQ(unwrap<bool>(set->remove("via", member.key())), flag);
    removed[member.key()->get("nexthop")->strRep()] = flag;
  }
  EXPECT_EQ(removed, (std::map<Zav::String, bool>{{"10.0.0.1", true}, {"10.0.0.2", false}}));
  // Once emptied, the set must equal a newly built one, with nothing left behind by the removals.
  EXPECT_TRUE(unwrap<bool>(set->evaluate(AttributeOp::isDefault)));
}

// Compares the registered description of each type with a text outline. A type's own attributes
// are numbered from 2, those added by a first derivation from 130 and by a second from 258.
// Inherited attributes keep their numbers, as the repeated l3 and gre parts show, so renumbering a
// base changes the outlines of its descendants as well.
TEST(Descriptors, OfTheBasicTypes) {
  std::string const l3 = "3s:src 4s:dst 5s:tos 6s:ttl 7l:dscp 8l:hoplimit 9s:pathMtuDiscovery";
  std::string const gre = "130s:protocol 131s:oFlags 132s:iFlags 133s:oKey 134s:iKey";
  std::string const hop = "2a:nexthop 3a:intfId 4h:hash";
  // One outline serves the four tables, as they differ just in the record type they hold.
  std::string const infoTable = "Entity(name) 282ffff" + entityOutline + " 258M:entry";
  expectRegistered(
      "Tunnel::",
      {
          {"IpsecVtiTunnelInfo", "L3TunnelInfo() 81ffff 2h:hash " + l3 + " 130s:ipsecTableIndex"},
          {"GreTunnelInfoTable", infoTable},
          {"L3TunnelInfo", "() 81ffff 2h:hash " + l3},
          {"GreHdrFlagsType",
           "() 91ffff 0e:noFlag 32768e:checksumFlag 8192e:keyFlag 4096e:sequenceFlag "
           "7e:versionMask"},
          {"GreTunnelInfo", "L3TunnelInfo() 81ffff 2h:hash " + l3 + " " + gre},
          {"L3TunnelInfoTable", infoTable},
          {"IpsecVtiTunnelInfoTable", infoTable},
          {"IpsecGreTunnelInfoTable", infoTable},
          {"IpsecGreTunnelInfo",
           "GreTunnelInfo() 81ffff 2h:hash " + l3 + " " + gre + " 258s:ipsecTableIndex"},
          {"TunnelTable::TunnelType",
           "() 91ffff 0e:invalidTunnel 1e:bgpLuPushTunnel 2e:bgpLuTunnel 3e:ldpTunnel "
           "4e:nexthopTunnel 5e:staticTunnel 6e:evpnVxlanTunnel 7e:srTunnel "
           "8e:srTeSegmentListTunnel 9e:staticInterfaceTunnel 10e:rsvpTunnel "
           "11e:nexthopGroupTunnel 12e:tiLfaTunnel 15e:maxTunnelType"},
          {"TunnelTable::TunnelVia", "Via(nexthop intfId encapId) 81ffff " + hop + " 130a:encapId"},
          {"TunnelTable::EncapIdConstants",
           "() 81ffff 2c:encapTypeMask 3c:encapIndexMask 4c:encapTypePos"},
          {"TunnelTable::MplsVia", "Via(nexthop intfId labels) 81ffff " + hop + " 130a:labels"},
          {"TunnelTable::EncapType",
           "() 91ffff 0e:invalidEncap 1e:greEncap 2e:ipSecEncap 3e:ipSecGreEncap 4e:mplsEncap"},
          {"TunnelTable::TunnelTableIdentifier",
           "() 91ffff 0e:invalidTunnelTable 1e:bgpLuTunnelTable 2e:bgpLuPushTunnelTable "
           "3e:ldpTunnelTable 4e:rsvpTunnelTable 5e:srTunnelTable 6e:staticTunnelTable "
           "7e:nexthopGroupTunnelTable 8e:srTeSegmentListTunnelTable "
           "9e:greTunnelInterfaceTunnelTable 10e:ipsecVtiTunnelInterfaceTunnelTable "
           "11e:ipsecGreTunnelInterfaceTunnelTable 12e:evpnVxlanTunnelTable 13e:tiLfaTunnelTable"},
          {"TunnelTable::BgpLuVia", "() 81ffff 2S:via 3s:labels 4h:hash"},
          {"TunnelTable::HwTunnelKey", "(index chipId) 81ffff 2a:index 3a:chipId 4h:hash"},
          {"TunnelTable::TunnelId",
           "(value) 81ff00 2a:value 3c:invalid 4c:typeMin 5c:typeMax 6c:minValue 7c:maxValue "
           "8f:isValid 9f:tunnelType 10f:tunnelTransportType 11f:tunnelAf 12f:tunnelIndex "
           "13F:convertToTunnelValue 14f:toStrep 15f:toCliStrep 16f:typeCliStr "
           "17F:tunnelTypeToCliStrep 18f:addressFamilyCliStr 19f:intfCliStr 20f:intfId 21h:hash"},
          {"TunnelTable::TunnelTransportType",
           "() 91ffff 0e:unknownTunnel 1e:mplsTunnel 2e:ipTunnel"},
          {"TunnelTable::EncapId",
           "(encapType encapIndex) 81ffff 2r:encapType 3r:encapIndex 4s:encapIdValue "
           "5f:encapValueIs 6f:typeCliStr 7F:typeCliStrep 8h:hash"},
          {"TunnelTable::Via", "(nexthop intfId) 81ffff " + hop},
      });
  // This type lives in the Tivor namespace, so the Tunnel:: list above does not cover it. It shows
  // the same numbering over two derivations: 2, 130 and 258.
  EXPECT_EQ(outlineOf(type("DynamicTunnelIntfId")),
            "GenericIntfId(stringValue) 1ffff 2r:stringValue 3r:shortName 4f:handleInitialized "
            "5c:defaultAttribute 6s:intfId 7c:emptyIntfId 8h:hash 130F:typeId 131F:typeIdIs "
            "132F:part 133F:partIs 134F:parts 135F:subType 258F:isDynamicTunnelIntfId "
            "259F:tunnelId 260F:tunnelIdToIntfId 261c:dynamicTunnelIntfIdType");
  EXPECT_EQ(type("MplsVia").sizeWord, 0x40000000U + 68);
}

}  // namespace
