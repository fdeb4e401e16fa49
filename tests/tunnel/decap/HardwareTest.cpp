// The hardware's capability and status, and the requests to clear counters: flags that their
// writers set and their observers hear.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tunnel/decap/Counters.h>
#include <tunnel/decap/Hardware.h>
#include <zav/reflection/EntityOperations.h>
#include <zav/reflection/Wrap.h>

namespace {

using namespace Tunnel::Decap;
using namespace Tunnel::Decap::Hardware;

struct CapabilityRecorder : Capability::NotifieeConst {
  explicit CapabilityRecorder(Zav::Ptr<Capability const> const& capability) {
    notifierIs(capability);
    isRegisteredNotifieeIs(true);
  }
  void onDecapSupported() override { heard.emplace_back("decapSupported"); }
  void onDecapIpSrcSupported(TunnelDecapIpSrc source) override {
    heard.push_back("ipSrc " + std::string(Zav::stringValue(source)));
  }
  void onDecapTunnelTypeSupported(TunnelType type) override {
    heard.push_back("tunnelType " + std::string(Zav::stringValue(type)));
  }
  void onDecapTunnelIp6DestinationSupported(TunnelType type) override {
    heard.push_back("ip6Destination " + std::string(Zav::stringValue(type)));
  }
  std::vector<std::string> heard;
};

TEST(Capability, KeepsAMemberThatHoldsFalseApartFromAnAbsentKey) {
  auto const capability = capabilityFactory("capability");
  CapabilityRecorder recorder(capability);
  capability->decapIpSrcSupportedIs(ip, false);
  EXPECT_EQ(capability->decapIpSrcSupportedCount(), 1U);
  EXPECT_TRUE(capability->decapIpSrcSupportedHas(ip));
  EXPECT_FALSE(capability->decapIpSrcSupported(ip));

  capability->decapTunnelTypeSupportedIs(gre, true);
  capability->decapTunnelTypeSupportedIs(gre, true);
  capability->decapTunnelTypeSupportedIs(gre, false);
  EXPECT_EQ(capability->decapTunnelIp6DestinationSupportedCount(), 0U);

  EXPECT_FALSE(capability->decapTunnelTypeSupportedDel(udp));
  EXPECT_FALSE(capability->decapTunnelTypeSupportedDel(gre));  // it held false, and goes
  EXPECT_FALSE(capability->decapTunnelTypeSupportedHas(gre));

  capability->decapSupportedIs(false);
  capability->decapSupportedIs(true);
  EXPECT_EQ(recorder.heard,
            (std::vector<std::string>{"ipSrc ip",
                                      "tunnelType gre",
                                      "tunnelType gre",
                                      "tunnelType gre",
                                      "decapSupported"}));

  capability->decapIpSrcSupportedIs(static_cast<TunnelDecapIpSrc>(7), true);  // kept as it came
  recorder.heard.clear();
  capability->decapIpSrcSupportedDelAll();
  capability->decapIpSrcSupportedDelAll();
  EXPECT_EQ(capability->decapIpSrcSupportedCount(), 0U);
  std::ranges::sort(recorder.heard);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"ipSrc 7", "ipSrc ip"}));
}

TEST(Capability, ReflectionServesEachAttributeItsOwnWay) {
  auto const capability = capabilityFactory("capability");
  auto const handle = Zav::wrap(Zav::Ptr<Capability>(capability));
  auto const gre = Zav::wrap(Tunnel::Decap::gre);
  EXPECT_FALSE(Zav::unwrap<bool>(handle->get("decapTunnelTypeSupported", gre)));
  EXPECT_FALSE(handle->contains("decapTunnelTypeSupported", gre));
  EXPECT_FALSE(Zav::unwrap<bool>(handle->remove("decapTunnelTypeSupported", gre)));

  handle->set("decapTunnelTypeSupported", gre, Zav::wrap(true));
  handle->set("multiDecapIpSupported", Zav::wrap(true));
  EXPECT_TRUE(capability->decapTunnelTypeSupported(Tunnel::Decap::gre));
  EXPECT_TRUE(capability->multiDecapIpSupported());
  EXPECT_EQ(handle->count("decapTunnelTypeSupported"), 1U);
  EXPECT_EQ(handle->iterator("decapTunnelTypeSupported").key()->strRep(), "gre");
  EXPECT_FALSE(handle->iterator("decapTunnelTypeSupported", Zav::wrap(udp)));
  EXPECT_THROW(handle->count("decapSupported"), Zav::OpNotSupportedException);
  EXPECT_THROW(handle->call("decapIpSrcSupported"), Zav::OpNotSupportedException);
  EXPECT_EQ(handle->get("name")->strRep(), "'capability'");
}

TEST(Status, TellsOnlyOfAChange) {
  auto const status = statusFactory("status");
  struct Recorder : Status::NotifieeConst {
    void onHwResourceFull() override { ++heard; }
    int heard = 0;
  } recorder;
  recorder.notifierIs(status);
  recorder.isRegisteredNotifieeIs(true);
  status->hwResourceFullIs(false);
  status->hwResourceFullIs(true);
  status->hwResourceFullIs(true);
  EXPECT_EQ(recorder.heard, 1);
  EXPECT_TRUE(status->hwResourceFull());
}

TEST(CountersClearConfig, KeepsOneRequestPerAddress) {
  auto const config = countersClearConfigFactory("clear");
  struct Recorder : CountersClearConfig::NotifieeConst {
    void onClearCountersRequest(Tivor::IpGenAddr const& address) override {
      heard.emplace_back(Zav::valueToStrep(address));
    }
    std::vector<std::string> heard;
  } recorder;
  recorder.notifierIs(config);
  recorder.isRegisteredNotifieeIs(true);
  Tivor::IpGenAddr const v4("192.0.2.1");
  Tivor::IpGenAddr const v6("2001:db8::1");

  config->clearCountersRequestIs(v4, true);
  config->clearCountersRequestIs(v4, true);
  config->clearCountersRequestIs(v6, false);
  EXPECT_TRUE(config->clearCountersRequest(v4));
  EXPECT_FALSE(config->clearCountersRequestDel(Tivor::IpGenAddr("192.0.2.2")));
  EXPECT_TRUE(config->clearCountersRequestDel(v4));
  config->clearCountersRequestDelAll();
  EXPECT_EQ(config->clearCountersRequestCount(), 0U);
  EXPECT_EQ(recorder.heard,
            (std::vector<std::string>{"192.0.2.1", "2001:db8::1", "192.0.2.1", "2001:db8::1"}));

  auto const made = Zav::typeNode("Tunnel::Decap::CountersClearConfig")
                        ->construct({Zav::wrap(Zav::Name("other"))});
  EXPECT_EQ(made->get("name")->strRep(), "'other'");
}

}  // namespace
