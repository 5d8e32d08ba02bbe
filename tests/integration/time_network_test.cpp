// The time and network actions through the real daemon against camsim: the
// clock and zone round trip over "/Core/Time/AllTime", the interface as camsim
// reports it, and SetNetworkInterfaces answering before it changes anything.
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <mxml.h>

#include "platform/common_json.h"
#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

class TimeNetwork : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cam_.Start()) << cam_.Log(); }

    std::string Authed(const std::string &action) {
        return SoapPost(SoapEnvelope(action, UsernameTokenSecurity("admin", cam_.AdminPassword())));
    }

    JsonPtr State(const char *uri) {
        std::string text;
        EXPECT_EQ(cam_.Camsim().Ctl({"state", "get", uri}, &text), 0);
        return JsonPtr(Common_Json_Parse(text.c_str()));
    }

    std::vector<CamsimJournalEntry> Journal() {
        int status = -1;
        std::vector<CamsimJournalEntry> journal = cam_.Camsim().Journal(false, &status);
        EXPECT_EQ(status, 0);
        return journal;
    }

    static int CountCalls(const std::vector<CamsimJournalEntry> &journal, const char *method,
                          const char *uri) {
        int n = 0;
        for (const CamsimJournalEntry &e : journal) {
            if (e.method == method && e.uri == uri) n++;
        }
        return n;
    }

    DaemonProcess cam_;
};

std::string BodyOf(const std::string &reply) {
    size_t split = reply.find("\r\n\r\n");
    return split == std::string::npos ? "" : reply.substr(split + 4);
}

int Number(const CommonJson *json, const char *path) {
    int v = -12345;
    Common_Json_GetInt(json, path, &v);
    return v;
}

}  // namespace

TEST_F(TimeNetwork, SetThenGetSystemDateAndTimeRoundTrip) {
    int savedBefore = cam_.CountLog("set config done");
    std::string reply = cam_.Request(
        Authed("<tds:SetSystemDateAndTime><tds:DateTimeType>Manual</tds:DateTimeType>"
               "<tds:DaylightSavings>false</tds:DaylightSavings>"
               "<tds:TimeZone><tt:TZ>CST-8:00:00</tt:TZ></tds:TimeZone>"
               "<tds:UTCDateTime><tt:Date><tt:Year>2030</tt:Year><tt:Month>1</tt:Month>"
               "<tt:Day>2</tt:Day></tt:Date><tt:Time><tt:Hour>3</tt:Hour><tt:Minute>4</tt:Minute>"
               "<tt:Second>5</tt:Second></tt:Time></tds:UTCDateTime></tds:SetSystemDateAndTime>"));
    ASSERT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;
    EXPECT_NE(reply.find("SetSystemDateAndTimeResponse"), std::string::npos);

    JsonPtr time = State("/Core/Time/AllTime");
    EXPECT_EQ(Number(time.get(), "TimeZone/Zone"), 27);
    EXPECT_EQ(Number(time.get(), "TimeZone/EnableBias"), 0);
    EXPECT_EQ(Number(time.get(), "NTP/Enable"), 0);

    std::string get = BodyOf(cam_.Request(SoapPost(SoapEnvelope("<tds:GetSystemDateAndTime/>"))));
    EXPECT_EQ(SoapBodyTexts(get, "tt:DateTimeType"), (std::vector<std::string>{"Manual"}));
    // UTC first, then the camera's local time in zone 27 (UTC+8).
    EXPECT_EQ(SoapBodyTexts(get, "tt:Year"), (std::vector<std::string>{"2030", "2030"}));
    EXPECT_EQ(SoapBodyTexts(get, "tt:Month"), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(SoapBodyTexts(get, "tt:Day"), (std::vector<std::string>{"2", "2"}));
    std::vector<std::string> hours = SoapBodyTexts(get, "tt:Hour");
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0], "3");
    EXPECT_EQ(hours[1], "11");

    // The zone went into the daemon's own configuration too (merged and saved).
    EXPECT_EQ(cam_.CountLog("set config done"), savedBefore + 1) << cam_.Log();
}

TEST_F(TimeNetwork, GetNetworkInterfacesNamesCamsimsMac) {
    JsonPtr eth = State("/NetWork/NetAttr/Eth/0");
    char mac[32] = {0};
    ASSERT_EQ(Common_Json_GetText(eth.get(), "MacAddr", mac, sizeof(mac)), 0);
    ASSERT_NE(mac[0], '\0');
    std::string body = BodyOf(cam_.Request(Authed("<tds:GetNetworkInterfaces/>")));
    EXPECT_EQ(SoapBodyTexts(body, "tt:HwAddress"), (std::vector<std::string>{mac}));
    char ip[32] = {0};
    Common_Json_GetText(eth.get(), "IpAddrV4", ip, sizeof(ip));
    EXPECT_EQ(SoapBodyTexts(body, "tt:Address"), (std::vector<std::string>{ip}));
}

// With credentials checked, the reply is written before the change is
// applied: camsim holds back its answers to the reads of the current settings
// (the answer's check and the apply's read-modify-write), and the client has
// its reply while the put has not arrived yet.
TEST_F(TimeNetwork, SetNetworkInterfacesAnswersBeforeThePut) {
    ASSERT_EQ(
        cam_.Camsim().Ctl({"fault", "/Network/NetAttr/Eth/0", "--delay", "1500", "--count", "2"}),
        0);
    std::string request = Authed(
        "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken>"
        "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>10.77.0.9</tt:Address>"
        "<tt:PrefixLength>16</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4>"
        "</tds:NetworkInterface></tds:SetNetworkInterfaces>");

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", cam_.UdsPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    struct timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    // Read until the whole reply (head and Content-Length bytes) is in.
    std::string reply;
    char buf[4096];
    for (;;) {
        size_t split = reply.find("\r\n\r\n");
        size_t cl = reply.find("Content-Length: ");
        if (split != std::string::npos && cl != std::string::npos &&
            reply.size() >= split + 4 + static_cast<size_t>(atoi(reply.c_str() + cl + 16)))
            break;
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    std::vector<CamsimJournalEntry> atReply = Journal();
    close(fd);

    ASSERT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;
    EXPECT_EQ(SoapBodyTexts(BodyOf(reply), "tds:RebootNeeded"),
              (std::vector<std::string>{"false"}));
    EXPECT_EQ(CountCalls(atReply, "put", "/Network/NetAttr/Eth/0"), 0);

    // The put follows once camsim has answered the read.
    int puts = 0;
    for (int i = 0; i < 100 && puts == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        puts = CountCalls(Journal(), "put", "/Network/NetAttr/Eth/0");
    }
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(CountCalls(Journal(), "get", "/Network/NetAttr/Eth/0"), 2);
    JsonPtr eth = State("/Network/NetAttr/Eth/0");
    char ip[32] = {0};
    char mask[32] = {0};
    Common_Json_GetText(eth.get(), "IpAddrV4", ip, sizeof(ip));
    Common_Json_GetText(eth.get(), "IpMaskV4", mask, sizeof(mask));
    EXPECT_STREQ(ip, "10.77.0.9");
    EXPECT_STREQ(mask, "255.255.0.0");
}

// A read that answers success without Data (camsim's fault code 0) is no
// settings: nothing is written back, and each Set answers the receiver fault.
TEST_F(TimeNetwork, ReadWithoutDataChangesNothingAndIsTheReceiverFault) {
    const struct {
        const char *uri;
        const char *action;
    } cases[] = {
        {"/Core/Time/AllTime",
         "<tds:SetSystemDateAndTime><tds:DateTimeType>Manual</tds:DateTimeType>"
         "<tds:DaylightSavings>false</tds:DaylightSavings>"
         "<tds:TimeZone><tt:TZ>CST-8:00:00</tt:TZ></tds:TimeZone></tds:SetSystemDateAndTime>"},
        {"/Network/NetAttr/Eth/0",
         "<tds:SetNetworkDefaultGateway><tds:IPv4Address>10.1.1.1</tds:IPv4Address>"
         "</tds:SetNetworkDefaultGateway>"},
        {"/Network/NetAttr/Eth/0",
         "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken>"
         "<tds:NetworkInterface><tt:IPv4><tt:DHCP>true</tt:DHCP></tt:IPv4></tds:NetworkInterface>"
         "</tds:SetNetworkInterfaces>"},
    };
    // A UsernameToken check reads the camera's clock ("/Core/Time/AllTime")
    // once a minute: read it now, so that the one-shot faults below meet the
    // handlers' own reads.
    ASSERT_EQ(cam_.Request(Authed("<tds:GetNetworkInterfaces/>")).compare(0, 12, "HTTP/1.1 200"),
              0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        std::string before;
        ASSERT_EQ(cam_.Camsim().Ctl({"state", "get", c.uri}, &before), 0);
        ASSERT_EQ(cam_.Camsim().Ctl({"fault", c.uri, "--code", "0", "--count", "1"}), 0);
        cam_.Camsim().Journal(true);
        std::string reply = cam_.Request(Authed(c.action));
        ExpectReceiverFault(reply);
        // Long enough for an apply call that should not come.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(CountCalls(Journal(), "put", c.uri), 0);
        std::string after;
        ASSERT_EQ(cam_.Camsim().Ctl({"state", "get", c.uri}, &after), 0);
        if (std::string(c.uri) == "/Core/Time/AllTime") {
            // The clock moves on; the settings stay.
            JsonPtr b(Common_Json_Parse(before.c_str())), a(Common_Json_Parse(after.c_str()));
            EXPECT_EQ(Number(a.get(), "TimeZone/Zone"), Number(b.get(), "TimeZone/Zone"));
        } else {
            EXPECT_EQ(after, before);
        }
    }
}
