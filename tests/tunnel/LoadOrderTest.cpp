/*
 * Walks the registry of types and checks that nine chosen names turn up in it in exactly the
 * listed order.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zav/core/ZavType.h>

namespace {

TEST(LoadOrder, TheModelsFilesRegisterInTheirFixedOrder) {
  std::vector<std::string> const firstOfEachFile{
      "Tunnel::Decap::DecapIntf",
      "Tunnel::TunnelTable::TunnelRibNameIdMap",
      "Tunnel::IpsecVtiTunnelInfo",
      "Tunnel::TunnelTable::ViaIndex",
      "Tunnel::TunnelTable::TunnelTableMountInfo",
      "Tivor::DynamicTunnelIntfId",
      "Tunnel::Static::StaticTunnelConfigEntry",
      "Tunnel::TunnelFib::GreEncap",
      "Tunnel::NexthopGroup::ConfigInput",
  };
  std::vector<std::string> registered;
  for (Zav::ZavType const* const type : Zav::typeNodes()) {
    if (std::ranges::count(firstOfEachFile, type->name) != 0) registered.emplace_back(type->name);
  }
  // Equality fails on a missing name and on a name registered twice, as well as on a wrong order.
  EXPECT_EQ(registered, firstOfEachFile);
}

}  // namespace
