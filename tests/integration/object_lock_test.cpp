// Read-modify-write of device objects through the real daemon against camsim:
// two requests changing different members of the interface record at the
// same time both survive, because each holds the record's lock from its read
// to its write. camsim holds back its answers so that, without the lock, both
// reads would see the record before either write.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/common_json.h"
#include "tests/support/daemon_process.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"

namespace {

TEST(ObjectLock, ConcurrentInterfaceAndGatewayChangesBothSurvive) {
    DaemonProcess cam;
    ASSERT_TRUE(cam.Start()) << cam.Log();
    auto authed = [&cam](const std::string &action) {
        return SoapPost(SoapEnvelope(action, UsernameTokenSecurity("admin", cam.AdminPassword())));
    };
    const std::string dhcp = authed(
        "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken>"
        "<tds:NetworkInterface><tt:IPv4><tt:DHCP>true</tt:DHCP></tt:IPv4></tds:NetworkInterface>"
        "</tds:SetNetworkInterfaces>");
    const std::string gateway = authed(
        "<tds:SetNetworkDefaultGateway><tds:IPv4Address>10.9.8.1</tds:IPv4Address>"
        "</tds:SetNetworkDefaultGateway>");
    ASSERT_EQ(cam.Camsim().Ctl({"fault", "/Network/NetAttr/Eth/0", "--delay", "400"}), 0);

    std::string replies[2];
    std::thread first([&] { replies[0] = cam.Request(dhcp); });
    std::thread second([&] { replies[1] = cam.Request(gateway); });
    first.join();
    second.join();
    for (const std::string &reply : replies)
        EXPECT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;

    // SetNetworkInterfaces writes after its reply: wait for both writes.
    int puts = 0;
    for (int i = 0; i < 100 && puts < 2; i++) {
        puts = 0;
        for (const CamsimJournalEntry &e : cam.Camsim().Journal())
            if (e.method == "put" && e.uri == "/Network/NetAttr/Eth/0") puts++;
        if (puts < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(puts, 2);
    std::string state;
    ASSERT_EQ(cam.Camsim().Ctl({"state", "get", "/Network/NetAttr/Eth/0"}, &state), 0);
    JsonPtr eth = JsonParse(state);
    EXPECT_EQ(JsonInt(eth.get(), "EnableDhcp"), 1) << state;
    EXPECT_EQ(JsonString(eth.get(), "GatewayV4"), "10.9.8.1") << state;
}

}  // namespace
