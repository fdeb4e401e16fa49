/*
 * Pins down the outlines of the types registered under Tunnel::TunnelTable as strings: a base
 * name, names in parentheses, then numbered members. The test builds them from shared fragments,
 * because entries and tables that derive from one another repeat the same members under the same
 * numbers, and hands the resulting list of names and outlines to Testing::expectRegistered().
 * Member fragments begin with their own space, so they join without separators. Renumbering or
 * renaming a member means changing its fragment, which changes the outlines built from it.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/Outline.h"

namespace {

// Gives four consecutive numbers from id on, for the members that a type gains with its byte form.
// The caller passes the number after the last member of the block: igp ends at 134, so
// byteForm(135) yields 135f:serialize up to 138f:deserializeLen.
std::string byteForm(int id) {
  return std::string(
      Zav::format(" %df:serialize %df:serializeLen %df:deserialize %df:deserializeLen",
                  id,
                  id + 1,
                  id + 2,
                  id + 3));
}

// Numbers start 128 higher with each step of derivation. An entry's head uses 2 to 5, a type
// derived from it begins at 130, and one derived from that at 258. Tables go on in the same way,
// with 258 for TunnelTableBase, 386 for L3IntfTunnelTableBase and 514 for the interface tables
// over it.
TEST(Descriptors, OfTheTablesEntries) {
  std::string const key = " 2a:tunnelId";
  // Kept apart from key because the two occur in either order: TunnelTableEntry lists key first,
  // StaticTunnelTableEntry lists it after rest, and the numbers are the same in both.
  std::string const rest = " 3s:tep 4s:nexthopTunnelId 5s:entryPref";
  std::string const index = "(value) 81ff00 2a:value 3c:min 4c:max";
  std::string const frr = " 130s:via 131s:bypassVia 132s:isPrimaryViaUsable";
  std::string const igp = " 130A:via 131s:igpMetric 132s:igpMetric2 133s:igpPref 134s:igpPref2";
  std::string const push = " 130A:via 131s:labels 132f:tunnelIdViaIs";
  std::string const withArrays = "TunnelTableEntry(tunnelId) 1ffff" + rest + key;
  std::string const frrSource = "FrrTunnelTableEntry(tunnelId) 81ffff" + rest + frr + key;
  // The key follows the igp members here, while IgpTunnelTableEntryBase itself lists it first.
  std::string const igpSource =
      "IgpTunnelTableEntryBase(tunnelId) 1ffff" + rest + igp + key + byteForm(135);
  // The key 2a sits between 130A and 131h, so this outline cannot be made by extending the one of
  // L3IntfTunnelTableEntry.
  std::string const intf = "L3IntfTunnelTableEntry(tunnelId) 1ffff" + rest + " 130A:via" + key +
                           " 131h:hash 258s:tunnelInfo" + byteForm(259);

  std::string const entity = "Entity(name) 202ffff" + Testing::entityOutline;
  std::string const streamedEntity = "Entity(name) 282ffff" + Testing::entityOutline;
  // Starts at the parenthesis so that the name of the base can go in front: Entity for
  // TunnelTableBase itself, TunnelTableBase for the tables derived from it.
  std::string const tableBase = "(name) 282ffff" + Testing::entityOutline +
                                " 258V:tableType 259V:tunnelTableId 260f:contributeToTunnelRib";
  std::string const table = "TunnelTableBase" + tableBase + " 386m:entry 387f:entryControl";
  // Nameless for the same reason as tableBase: L3IntfTunnelTableBase puts TunnelTableBase in
  // front, and the interface tables put L3IntfTunnelTableBase.
  std::string const intfBase = tableBase + " 386f:newTunnelId 387F:tunnelIntfId";
  std::string const intfTable =
      "L3IntfTunnelTableBase" + intfBase + " 514m:entry 515f:entryControl";

  // Names are relative to the prefix, so a nested type keeps its outer name, as
  // TunnelRibEntry::TunnelIdCollIndex does. Outlines that look alike differ in detail:
  // NextHopIndex stops at max, ViaIndex adds maxSize, and NameIndex adds hash as well.
  Testing::expectRegistered(
      "Tunnel::TunnelTable::",
      {
          {"ViaIndex", index + " 5c:maxSize"},
          {"FrrTunnelTableEntry", "TunnelTableEntry(tunnelId) 81ffff" + key + rest + frr},
          {"BgpLuPushTunnelTableEntry", withArrays + push + byteForm(133)},
          {"IpsecGreIntfTunnelTableEntry", intf},
          {"LdpTunnelTableEntry", igpSource},
          {"StaticTunnelTableEntry",
           withArrays + " 130A:via 131A:backupVia 132A:name 133f:getName 134f:setName" +
               byteForm(135)},
          {"TunnelConvergence", streamedEntity + " 258M:tunnelRibConvergenceSeqno"},
          {"NextHopIndex", index},
          {"NexthopTunnelL2Info",
           "(vlanId l2Intf macAddr route hop l3Intf tunnelCounterId) 81ffff 2a:vlanId 3a:l2Intf "
           "4a:macAddr 5a:route 6a:hop 7a:l3Intf 8a:tunnelCounterId 9s:counterIndex 10s:chipMask "
           "11s:packets 12s:bytes"},
          {"SrTunnelTable", table},
          {"RsvpTunnelTable", table},
          {"BgpLuConvergence", streamedEntity + " 258V:bgpLuConverged 259V:bgpLuConvergenceSeqno"},
          {"BgpLuTunnelTable", table},
          {"EvpnVxlanTunnelTable",
           "TunnelTableBase" + tableBase +
               " 386v:lastAllocatedId 387c:maxId 388f:newId 389f:newTunnelId "
               "390F:tunKernelIntfName 391F:tunKernelIntfTunnelId 392F:isValidEvpnIntf 393m:entry "
               "394f:entryControl"},
          {"SrTunnelTableEntry", igpSource},
          {"GreIntfTunnelTable", intfTable},
          {"IpsecVtiIntfTunnelTable", intfTable},
          {"Id64", "(value) 81ff00 2a:value 3h:hash"},
          {"NexthopTunnelL3Info",
           "(groupType ttl sourceIp destinationIp mplsLabelStack greKeyType l3Intf l2Intf macAddr "
           "tunnelCounterId) 81ffff 2a:groupType 3a:ttl 4a:sourceIp 5a:destinationIp "
           "6a:mplsLabelStack 7a:greKeyType 8a:l3Intf 9a:l2Intf 10a:macAddr 11a:tunnelCounterId "
           "12h:hash"},
          {"TiLfaTunnelTableEntry", frrSource},
          {"TunnelTableBase", "Entity" + tableBase},
          {"NameIndex", index + " 5c:maxSize 6h:hash"},
          {"NexthopType",
           "() 91ffff 0e:invalid 1e:gre 2e:mpls 3e:mplsOverGre 4e:mplsOverUdp 5e:ip"},
          {"StaticTunnelTable", table},
          {"TunnelEntryPref",
           "(value) 81ff00 2a:value 3c:defaultStaticPref 4c:defaultNexthopGroupPref "
           "5c:defaultLdpPref 6c:defaultSrPref 7c:defaultBgpLuPref 8C:maxPref 9C:invalidPref"},
          {"LdpTunnelTable", table},
          {"SrTeSegmentListTunnelTableEntry",
           withArrays + " 130A:via 131f:dumpState" + byteForm(132)},
          {"NexthopTunnelTable",
           "TunnelTableBase" + tableBase + " 386M:entry 387V:nextAvailableIndex"},
          {"NexthopHwTunnelTable",
           "TunnelTableBase" + tableBase +
               " 386M:entry 387M:hwKeyToTunnelId 388f:tunnelIdFromPlatformKey"},
          {"NexthopGroupTunnelTable", table},
          {"L3IntfTunnelTableEntry",
           "TunnelTableEntry(tunnelId entryPref) 1ffff" + key + rest + " 130A:via 131h:hash"},
          {"L3IntfTunnelTableBase", "TunnelTableBase" + intfBase},
          {"TunnelTableEntry", "(tunnelId entryPref) 81ffff" + key + rest},
          {"GreIntfTunnelTableEntry", intf},
          {"SrTeSegmentListTunnelTable",
           "TunnelTableBase" + tableBase + " 386m:entry 387f:dumpState 388f:entryControl"},
          {"RsvpTunnelTableEntry", frrSource},
          {"BgpLuPushTunnelTable", table},
          {"TiLfaTunnelTable", table},
          {"IpsecVtiIntfTunnelTableEntry", intf},
          {"TunnelRib", entity + " 258v:id 259m:entry 260f:entryControl 261f:dumpState"},
          {"EvpnVxlanTunnelEntry", "(key) 81ffff 2a:key 3s:mac 4s:vlanId 5s:vni 6s:vtepAddr"},
          {"IgpTunnelTableEntryBase",
           "TunnelTableEntry(tunnelId entryPref) 1ffff" + key + rest + igp + byteForm(135)},
          {"TunnelRibEntry",
           "(tep) 1ffff 2a:tep 3s:metric 4s:metric2 5s:pref 6s:pref2 7s:entryPref 8A:tunnelId "
           "9f:addTunnelId 10f:delTunnelId 11f:hasTunnelId 12f:dumpState" +
               byteForm(13)},
          {"TunnelRibEntry::TunnelIdCollIndex", index + " 5c:maxSize"},
          {"ContributionToTunnelRIB", "() 91ffff 1e:contributing 2e:nonContributing"},
          {"NexthopGroupTunnelTableEntry",
           "TunnelTableEntry(tunnelId) 81ffff" + rest + key + " 130s:nhgId"},
          {"IpsecGreIntfTunnelTable", intfTable},
          {"BgpLuTunnelTableEntry",
           "BgpLuPushTunnelTableEntry(tunnelId) 1ffff" + rest + push + key + byteForm(133) +
               " 258s:contribution 259s:bgpMetric 260s:bgpMetric2 261s:bgpPref 262s:bgpPref2 "
               "263s:bgpLinkBw"},
          {"TunnelCounterId", "(value) 81ff00 2a:value 3c:invalid 4F:convertToTunnelValue 5h:hash"},
      });
}

}  // namespace
